#include "agent/SettingsChange.h"

#include <set>

#include "agent/AgentCore.h"
#include "core/Addresses.h"
#include "core/Options.h"
#include "core/Url.h"

namespace orq::agent {

bool splitCheckerUrl(const std::string& url, std::string& host, uint32_t& port) {
    Url parsed;
    if (!parseUrl(url, parsed)) return false;
    host = parsed.host;
    port = parsed.port;
    return true;
}

void deriveCheckerAddress(Settings& settings) {
    std::string host;
    uint32_t port = kPlaceholderCheckerPort;
    if (splitCheckerUrl(settings.checkerScriptUrl.get(), host, port)) {
        settings.checkerHost = host;
        settings.checkerPort = port;
    } else {
        settings.checkerHost = kPlaceholderCheckerHost;
        settings.checkerPort = kPlaceholderCheckerPort;
    }
}

namespace {

bool portUsedByChain(AgentCore& core, uint32_t port) {
    for (const ChainPtr& chain : core.chains().snapshot())
        if (chain->port == port) return true;
    return false;
}

}  // namespace

std::string checkSettingsChange(AgentCore& core, const SettingsChange& change) {
    for (const auto& [setting, value] : change.values) {
        const bool isText = std::holds_alternative<std::string>(value);
        const bool wantsText = std::holds_alternative<std::string_view>(setting->defaultValue);
        if (isText != wantsText)
            return "SETTING " + std::string(setting->name) +
                   (wantsText ? " TAKES A TEXT." : " TAKES A NUMBER.");
        if (setting->effect == SettingEffect::ListenPort) {
            const auto port = uint32_t(correctSetting(*setting, std::get<int64_t>(value)));
            if (port != core.settings().listenPort.load() && portUsedByChain(core, port))
                return kPortUsedByChain;
        }
        uint32_t address = 0;
        if (setting->effect == SettingEffect::TunnelAddress &&
            !parseIpv4(std::get<std::string>(value), address))
            return kInvalidTunnelAddress;
    }
    return {};
}

void applySettingsChange(AgentCore& core, const SettingsChange& change, MessageSink& messages) {
    Settings& s = core.settings();
    std::set<SettingEffect> effects;
    const uint32_t oldPort = s.listenPort.load();
    for (const auto& [setting, value] : change.values) {
        const SettingValue before = readSetting(s, *setting);
        writeSetting(s, *setting, value);
        if (readSetting(s, *setting) != before) effects.insert(setting->effect);
    }
    for (SettingEffect effect : effects) {
        switch (effect) {
            case SettingEffect::ListenPort:
                if (s.listenPort.load() != oldPort) core.engine().changeServerPort(s.listenPort);
                break;
            case SettingEffect::Autostart:
                s.updateAutostart();
                break;
            case SettingEffect::UserAgent:
                s.rebuildUserAgent();
                break;
            case SettingEffect::CheckerUrl:
                deriveCheckerAddress(s);
                break;
            case SettingEffect::TunnelAddress:
                refreshLocalAddresses(s);
                break;
            case SettingEffect::LogLimit:
                core.events().trim();
                break;
            case SettingEffect::UpdateSchedule:
                if (s.autoUpdate && s.updateMode == 1) core.restartScheduleInterval(false);
                break;
            case SettingEffect::CheckSchedule:
                if (s.autoCheck && s.checkMode == 1) core.restartScheduleInterval(true);
                break;
            case SettingEffect::Option:
                saveOptions(s, messages);
                break;
            case SettingEffect::None:
                break;
        }
    }
}

}  // namespace orq::agent
