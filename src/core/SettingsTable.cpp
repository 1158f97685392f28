#include "core/SettingsTable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <type_traits>

namespace orq {

namespace {

using K = SettingKind;
using E = SettingEffect;
using S = Settings;

// Ranges as the settings pages correct them; numbers the pages never edit get the range of
// their field's meaning.
const SettingInfo kSettings[] = {
    {"accept_local_only", 7, &S::acceptLocalOnly, K::Flag},
    {"start_with_system", 8, &S::startWithSystem, K::Flag, 0, 0, E::Autostart},
    {"run_http_server", 9, &S::runHttpServer, K::Flag},
    {"run_https_server", 10, &S::runHttpsServer, K::Flag},
    {"run_socks4_server", 11, &S::runSocks4Server, K::Flag},
    {"run_socks4a_server", 12, &S::runSocks4aServer, K::Flag},
    {"run_socks5_server", 13, &S::runSocks5Server, K::Flag},
    {"run_socks5auth_server", 14, &S::runSocks5AuthServer, K::Flag},
    {"use_proxy_tunnel", 15, &S::useProxyTunnel, K::Flag},
    {"tunnel_type", 16, &S::tunnelType, K::Number, 0, 32},
    {"tunnel_host", 17, &S::tunnelHost, K::Text, 0, 0, E::TunnelAddress},
    {"tunnel_login", 18, &S::tunnelLogin, K::Text},
    {"tunnel_password", 19, &S::tunnelPassword, K::Secret},
    {"tunnel_port", 20, &S::tunnelPort, K::Number, 1, 65535},
    {"checker_threads", 21, &S::checkerThreads, K::Number, 1, 3},
    {"check_timeout", 22, &S::checkTimeout, K::Number, 1, 100},
    {"faster_than_default", 23, &S::fasterThanDefault, K::Number, 0, 600000},
    {"check_http", 24, &S::checkHttp, K::Flag},
    {"check_https", 25, &S::checkHttps, K::Flag},
    {"check_socks4", 26, &S::checkSocks4, K::Flag},
    {"check_socks4a", 27, &S::checkSocks4a, K::Flag},
    {"check_socks5", 28, &S::checkSocks5, K::Flag},
    {"check_socks5auth", 29, &S::checkSocks5Auth, K::Flag},
    {"chain_timeout", 30, &S::chainTimeout, K::Number, 1, 100},
    {"check_proxies_automatically", 36, &S::checkProxiesAutomatically, K::Flag},
    {"check_chains_automatically", 37, &S::checkChainsAutomatically, K::Flag},
    {"delete_bad_proxies_automatically", 38, &S::deleteBadProxiesAutomatically, K::Flag},
    {"block_requests_if_chain_failed", 39, &S::blockRequestsIfChainFailed, K::Flag},
    {"new_chain_is_default", 40, &S::newChainIsDefault, K::Flag},
    {"one_bad_proxy_fails_chain", 41, &S::oneBadProxyFailsChain, K::Flag},
    {"use_checker_script", 44, &S::useCheckerScript, K::Flag},
    {"checker_script_url", 45, &S::checkerScriptUrl, K::Text, 0, 0, E::CheckerUrl},
    {"web_proxy_checker_url", 46, &S::webProxyCheckerUrl, K::Text},
    {"checker_authentication", 47, &S::checkerAuthentication, K::Flag},
    {"checker_login", 48, &S::checkerLogin, K::Text},
    {"checker_password", 49, &S::checkerPassword, K::Secret},
    {"auto_change_chains", 53, &S::autoChangeChains, K::Flag},
    {"change_mode", 54, &S::changeMode, K::Number, 0, 1},
    {"selection_mode", 55, &S::selectionMode, K::Number, 0, 2},
    {"select_another_chain_if_failed", 56, &S::selectAnotherChainIfFailed, K::Flag},
    {"clear_in_use_if_chain_failed", 57, &S::clearInUseIfChainFailed, K::Flag},
    {"chain_attempts", 58, &S::chainAttempts, K::Number, 1, 10},
    {"mark_proxy_bad_after_failures", 59, &S::markProxyBadAfterFailures, K::Flag},
    {"failures_before_bad", 60, &S::failuresBeforeBad, K::Number, 1, 100},
    {"change_every_minutes", 61, &S::changeEveryMinutes, K::Number, 1, 1440},
    {"change_every_requests", 62, &S::changeEveryRequests, K::Number, 1, 10000},
    {"listen_port", 64, &S::listenPort, K::Number, 1, 65535, E::ListenPort},
    {"log_requests", 65, &S::logRequests, K::Flag},
    {"log_errors", 66, &S::logErrors, K::Flag},
    {"log_updates", 67, &S::logUpdates, K::Flag},
    {"log_checks", 68, &S::logChecks, K::Flag},
    {"show_new_events", 73, &S::showNewEvents, K::Flag},
    {"clear_logs_on_exit", 74, &S::clearLogsOnExit, K::Flag},
    {"log_limit", 75, &S::logLimit, K::Number, 100, 99999, E::LogLimit},
    {"block_applets", 76, &S::blockApplets, K::Flag},
    {"block_scripts", 77, &S::blockScripts, K::Flag},
    {"change_browser_identity", 78, &S::changeBrowserIdentity, K::Flag},
    {"change_referrer", 79, &S::changeReferrer, K::Flag},
    {"custom_user_agent", 80, &S::customUserAgent, K::Flag, 0, 0, E::UserAgent},
    {"system_name", 81, &S::systemName, K::Text, 0, 0, E::UserAgent},
    {"browser_name", 82, &S::browserName, K::Text, 0, 0, E::UserAgent},
    {"custom_user_agent_text", 83, &S::customUserAgentText, K::Text, 0, 0, E::UserAgent},
    {"referrer", 84, &S::referrer, K::Text},
    {"location_display_form", 85, &S::locationDisplayForm, K::Number, 1, 3},
    {"auto_update", 86, &S::autoUpdate, K::Flag, 0, 0, E::UpdateSchedule},
    {"use_web_update", 87, &S::useWebUpdate, K::Flag},
    {"update_mode", 88, &S::updateMode, K::Number, 0, 1, E::UpdateSchedule},
    {"update_days", 90, &S::updateDays, K::Number, 0, 127},
    {"auto_check", 91, &S::autoCheck, K::Flag, 0, 0, E::CheckSchedule},
    {"check_mode", 92, &S::checkMode, K::Number, 0, 1, E::CheckSchedule},
    {"check_days", 94, &S::checkDays, K::Number, 0, 127},
    {"take_locations", 109, &S::takeLocations, K::Flag},
    {"import_ip_column", 111, &S::importIpColumn, K::Number, 0, 50},
    {"import_port_column", 112, &S::importPortColumn, K::Number, 0, 50},
    {"import_location_column", 113, &S::importLocationColumn, K::Number, 1, 50},
    {"import_get_location", 114, &S::importGetLocation, K::Flag},
    {"resolve_names_through_chain", 0, &S::resolveNamesThroughChain, K::Flag, 0, 0, E::Option},
    {"chain_check_minutes", 0, &S::chainCheckMinutes, K::Number, 0, 1440, E::Option},
    {"fastest_chain_selection", 0, &S::fastestChainSelection, K::Flag, 0, 0, E::Option},
};

}  // namespace

std::span<const SettingInfo> settingsTable() {
    return kSettings;
}

const SettingInfo* findSetting(std::string_view name) {
    for (const SettingInfo& s : kSettings)
        if (s.name == name) return &s;
    return nullptr;
}

const SettingInfo* findSettingField(int field) {
    if (field <= 0) return nullptr;
    for (const SettingInfo& s : kSettings)
        if (s.field == field) return &s;
    return nullptr;
}

int64_t correctSetting(const SettingInfo& setting, int64_t value) {
    switch (setting.kind) {
        case SettingKind::Flag:
            return value != 0 ? 1 : 0;
        case SettingKind::Number:
            return std::clamp(value, setting.lower, setting.upper);
        default:
            return value;
    }
}

int64_t correctSetting(std::string_view name, int64_t value) {
    const SettingInfo* setting = findSetting(name);
    // A name the table lacks is a slip in the code; the value passes unchanged.
    return setting ? correctSetting(*setting, value) : value;
}

SettingValue readSetting(const Settings& settings, const SettingInfo& setting) {
    return std::visit(
        [&](auto member) -> SettingValue {
            const auto& field = settings.*member;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, GuardedText>)
                return field.get();
            else
                return int64_t(field.load());
        },
        setting.member);
}

bool writeSetting(Settings& settings, const SettingInfo& setting, const SettingValue& value) {
    return std::visit(
        [&](auto member) {
            auto& field = settings.*member;
            using Field = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, GuardedText>) {
                const auto* text = std::get_if<std::string>(&value);
                if (!text) return false;
                field = *text;
            } else {
                const auto* number = std::get_if<int64_t>(&value);
                if (!number) return false;
                field = static_cast<typename Field::value_type>(correctSetting(setting, *number));
            }
            return true;
        },
        setting.member);
}

}  // namespace orq
