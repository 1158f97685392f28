#include "core/SettingsTable.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/Options.h"

namespace orq {

namespace {

using K = SettingKind;
using E = SettingEffect;
using S = Settings;

constexpr SettingInfo flag(std::string_view name, int field, SettingField member,
                           int64_t defaultValue, E effect = E::None) {
    return {name, field, member, K::Flag, defaultValue, 0, 1, effect};
}

constexpr SettingInfo number(std::string_view name, int field, SettingField member,
                             int64_t defaultValue, int64_t lower, int64_t upper,
                             E effect = E::None) {
    return {name, field, member, K::Number, defaultValue, lower, upper, effect};
}

constexpr SettingInfo text(std::string_view name, int field, GuardedText S::*member,
                           std::string_view defaultValue, E effect = E::None) {
    return {name, field, member, K::Text, defaultValue, 0, 0, effect};
}

constexpr SettingInfo secret(std::string_view name, int field, GuardedText S::*member) {
    return {name, field, member, K::Secret, std::string_view(), 0, 0};
}

// A stored value no user edits by name: the window's state, reserved fields, the lists the
// pages edit as a whole. Its range is its field's width.
template <typename T>
constexpr SettingInfo state(std::string_view name, int field, std::atomic<T> S::*member,
                            int64_t defaultValue) {
    return {name,
            field,
            member,
            K::Number,
            defaultValue,
            std::numeric_limits<T>::min(),
            std::numeric_limits<T>::max(),
            E::None,
            LoadCorrection::None,
            false};
}

constexpr SettingInfo state(std::string_view name, int field, GuardedText S::*member,
                            std::string_view defaultValue, K kind = K::Text) {
    return {name, field, member, kind, defaultValue, 0, 0, E::None, LoadCorrection::None, false};
}

// A field of options.ini. A yes/no is written even at its default unless told otherwise; any
// other value at its default only when the file names it already.
constexpr SettingInfo option(SettingInfo setting, bool byName = false,
                             bool writtenAtDefault = true) {
    setting.effect = E::Option;
    setting.byName = byName;
    setting.writtenAtDefault = setting.kind == K::Flag && writtenAtDefault;
    return setting;
}

constexpr SettingInfo corrected(SettingInfo setting, LoadCorrection onLoad) {
    setting.onLoad = onLoad;
    return setting;
}

// Ranges as the settings pages correct them; numbers the pages never edit get the range of
// their field's meaning.
constexpr SettingInfo kSettings[] = {
    state("window_left", 1, &S::windowLeft, 20),
    state("window_top", 2, &S::windowTop, 20),
    state("window_width", 3, &S::windowWidth, 800),
    state("window_height", 4, &S::windowHeight, 400),
    state("window_show_state", 5, &S::windowShowState, 1),  // 0: start hidden in the tray
    corrected({"splitter_position", 6, &S::splitterPosition, K::Number, 190, 190,
               std::numeric_limits<int32_t>::max(), E::None, LoadCorrection::None, false},
              LoadCorrection::RaiseToLower),
    flag("accept_local_only", 7, &S::acceptLocalOnly, 1),
    flag("start_with_system", 8, &S::startWithSystem, 1, E::Autostart),
    flag("run_http_server", 9, &S::runHttpServer, 1),
    flag("run_https_server", 10, &S::runHttpsServer, 1),
    flag("run_socks4_server", 11, &S::runSocks4Server, 1),
    flag("run_socks4a_server", 12, &S::runSocks4aServer, 1),
    flag("run_socks5_server", 13, &S::runSocks5Server, 1),
    flag("run_socks5auth_server", 14, &S::runSocks5AuthServer, 1),
    flag("use_proxy_tunnel", 15, &S::useProxyTunnel, 0),
    number("tunnel_type", 16, &S::tunnelType, 0, 0, 32),  // one proxy type bit
    text("tunnel_host", 17, &S::tunnelHost, "0.0.0.0", E::TunnelAddress),
    text("tunnel_login", 18, &S::tunnelLogin, ""),
    secret("tunnel_password", 19, &S::tunnelPassword),
    // 0 is none set; the checker page's APPLY makes it 1.
    number("tunnel_port", 20, &S::tunnelPort, 0, 1, 65535),
    corrected(number("checker_threads", 21, &S::checkerThreads, 1, 1, 3),
              LoadCorrection::AboveUpperToDefault),
    number("check_timeout", 22, &S::checkTimeout, 7, 1, 100),  // seconds
    // Milliseconds, for new random links.
    number("faster_than_default", 23, &S::fasterThanDefault, 16000, 0, 600000),
    flag("check_http", 24, &S::checkHttp, 1),
    flag("check_https", 25, &S::checkHttps, 1),
    flag("check_socks4", 26, &S::checkSocks4, 1),
    flag("check_socks4a", 27, &S::checkSocks4a, 1),
    flag("check_socks5", 28, &S::checkSocks5, 1),
    flag("check_socks5auth", 29, &S::checkSocks5Auth, 0),
    number("chain_timeout", 30, &S::chainTimeout, 10, 1, 100),  // seconds
    state("colour1", 31, &S::colour1, 0x0000AAFF),              // 0x00BBGGRR
    state("colour2", 32, &S::colour2, 0x0064FFFF),
    state("colour3", 33, &S::colour3, 0x0064FF64),
    state("colour4", 34, &S::colour4, 0x000000FF),
    state("colour5", 35, &S::colour5, 0x00FF6000),
    flag("check_proxies_automatically", 36, &S::checkProxiesAutomatically, 1),
    flag("check_chains_automatically", 37, &S::checkChainsAutomatically, 1),
    flag("delete_bad_proxies_automatically", 38, &S::deleteBadProxiesAutomatically, 0),
    flag("block_requests_if_chain_failed", 39, &S::blockRequestsIfChainFailed, 1),
    flag("new_chain_is_default", 40, &S::newChainIsDefault, 1),
    flag("one_bad_proxy_fails_chain", 41, &S::oneBadProxyFailsChain, 0),
    state("reserved_byte1", 42, &S::reservedByte1, 1),
    state("reserved_byte2", 43, &S::reservedByte2, 0),
    flag("use_checker_script", 44, &S::useCheckerScript, 1),
    text("checker_script_url", 45, &S::checkerScriptUrl, "http://", E::CheckerUrl),
    text("web_proxy_checker_url", 46, &S::webProxyCheckerUrl, "http://"),
    flag("checker_authentication", 47, &S::checkerAuthentication, 0),
    text("checker_login", 48, &S::checkerLogin, ""),
    secret("checker_password", 49, &S::checkerPassword),
    state("checker_host", 50, &S::checkerHost, ""),  // derived from the script URL
    state("checker_port", 51, &S::checkerPort, 80),
    state("agent_on", 52, &S::agentOn, 1),  // TURN ON / TURN OFF
    flag("auto_change_chains", 53, &S::autoChangeChains, 0),
    number("change_mode", 54, &S::changeMode, 0, 0, 1),        // 0 minutes, 1 requests
    number("selection_mode", 55, &S::selectionMode, 0, 0, 2),  // 0 random, 1 speed, 2 in order
    flag("select_another_chain_if_failed", 56, &S::selectAnotherChainIfFailed, 1),
    flag("clear_in_use_if_chain_failed", 57, &S::clearInUseIfChainFailed, 1),
    number("chain_attempts", 58, &S::chainAttempts, 3, 1, 10),
    flag("mark_proxy_bad_after_failures", 59, &S::markProxyBadAfterFailures, 1),
    number("failures_before_bad", 60, &S::failuresBeforeBad, 2, 1, 100),
    number("change_every_minutes", 61, &S::changeEveryMinutes, 5, 1, 1440),
    number("change_every_requests", 62, &S::changeEveryRequests, 10, 1, 10000),
    state("main_chain_name", 63, &S::mainChainName, "Orvandelquistram"),
    number("listen_port", 64, &S::listenPort, 8080, 1, 65535, E::ListenPort),
    flag("log_requests", 65, &S::logRequests, 1),
    flag("log_errors", 66, &S::logErrors, 1),
    flag("log_updates", 67, &S::logUpdates, 1),
    flag("log_checks", 68, &S::logChecks, 1),
    state("show_requests", 69, &S::showRequests, 1),
    state("show_errors", 70, &S::showErrors, 1),
    state("show_updates", 71, &S::showUpdates, 1),
    state("show_checks", 72, &S::showChecks, 1),
    flag("show_new_events", 73, &S::showNewEvents, 1),
    flag("clear_logs_on_exit", 74, &S::clearLogsOnExit, 0),
    number("log_limit", 75, &S::logLimit, 15000, 100, 99999, E::LogLimit),  // events
    flag("block_applets", 76, &S::blockApplets, 0),
    flag("block_scripts", 77, &S::blockScripts, 0),
    flag("change_browser_identity", 78, &S::changeBrowserIdentity, 0),
    flag("change_referrer", 79, &S::changeReferrer, 1),
    flag("custom_user_agent", 80, &S::customUserAgent, 0, E::UserAgent),
    text("system_name", 81, &S::systemName, "", E::UserAgent),
    text("browser_name", 82, &S::browserName, "", E::UserAgent),
    text("custom_user_agent_text", 83, &S::customUserAgentText, "", E::UserAgent),
    text("referrer", 84, &S::referrer, ""),
    // 1 two-letter code, 2 three-letter code, else the name.
    number("location_display_form", 85, &S::locationDisplayForm, 3, 1, 3),
    flag("auto_update", 86, &S::autoUpdate, 0, E::UpdateSchedule),
    flag("use_web_update", 87, &S::useWebUpdate, 1),
    number("update_mode", 88, &S::updateMode, 0, 0, 1, E::UpdateSchedule),  // 0 at, 1 every
    state("update_time", 89, &S::updateTime, 0x00050000),                   // hours << 16 | minutes
    number("update_days", 90, &S::updateDays, 64, 0, 127),  // bit 0 Monday ... bit 6 Sunday
    flag("auto_check", 91, &S::autoCheck, 0, E::CheckSchedule),
    number("check_mode", 92, &S::checkMode, 0, 0, 1, E::CheckSchedule),
    state("check_time", 93, &S::checkTime, 0x00060000),
    number("check_days", 94, &S::checkDays, 64, 0, 127),
    state("reserved_text", 95, &S::reservedText, ""),
    // Proxy finder sources: thirteen parallel lists, each value followed by ";".
    state("source_urls", 96, &S::sourceUrls, "http://"),
    state("source_use_flags", 97, &S::sourceUseFlags, "0"),
    state("source_ip_columns", 98, &S::sourceIpColumns, "1"),
    state("source_port_columns", 99, &S::sourcePortColumns, "2"),
    state("source_location_columns", 100, &S::sourceLocationColumns, "4"),
    state("source_countries_modes", 101, &S::sourceCountriesModes, "0"),
    state("source_countries", 102, &S::sourceCountries, ""),
    state("source_scopes", 103, &S::sourceScopes, ""),
    state("source_login_required_flags", 104, &S::sourceLoginRequiredFlags, "0"),
    state("source_logins", 105, &S::sourceLogins, ""),
    state("source_passwords", 106, &S::sourcePasswords, "", K::SecretList),
    state("source_login_methods", 107, &S::sourceLoginMethods, "0"),
    state("source_default_ports", 108, &S::sourceDefaultPorts, "0"),
    flag("take_locations", 109, &S::takeLocations, 1),
    state("finder_protocol", 110, &S::finderProtocol, 1),
    number("import_ip_column", 111, &S::importIpColumn, 1, 0, 50),
    number("import_port_column", 112, &S::importPortColumn, 2, 0, 50),
    number("import_location_column", 113, &S::importLocationColumn, 4, 1, 50),
    flag("import_get_location", 114, &S::importGetLocation, 1),
    state("export_address_form", 115, &S::exportAddressForm, 0),
    state("export_separator", 116, &S::exportSeparator, 0),
    state("export_fields", 117, &S::exportFields, ""),
    state("reserved_byte3", 118, &S::reservedByte3, 0),  // forces the checker script on when set

    // options.ini: a missing, damaged or out-of-range value there gives the default.
    option(flag("resolve_names_through_chain", 0, &S::resolveNamesThroughChain, 0), true),
    option(flag("resolve_names_for_rules", 0, &S::resolveNamesForRules, 0)),
    option(
        number("checks_at_once", 0, &S::checksAtOnce, kDefaultChecksAtOnce, 1, kMaxChecksAtOnce)),
    // Running chains checked every N minutes; 0: never.
    option(number("chain_check_minutes", 0, &S::chainCheckMinutes, 0, 0, kMaxChainCheckMinutes),
           true),
    // The rotation takes the chain with the best last check; kept in the file once it is on.
    option(flag("fastest_chain_selection", 0, &S::fastestChainSelection, 0), true, false),
    option(text("checker_judges", 0, &S::checkerJudges, "")),
    option(text("ca_file", 0, &S::caFile, "")),
    // What a check measures beyond the protocols; the chain checker reads the same keys.
    option(text("speed_test_url", 0, &S::speedTestUrl, ""), true),
    option(number("speed_test_max_bytes", 0, &S::speedTestMaxBytes, kDefaultSpeedTestMaxBytes,
                  kMinSpeedTestMaxBytes, kMaxSpeedTestMaxBytes),
           true),
    option(number("speed_test_max_seconds", 0, &S::speedTestSeconds, kDefaultSpeedTestSeconds, 1,
                  kMaxSpeedTestSeconds),
           true),
    option(text("test_site_url", 0, &S::siteTestUrl, ""), true),
    option(text("test_site_text", 0, &S::siteTestText, ""), true),
    // The last results and exit address of each proxy; kept in the file once it is on.
    option(flag("check_history", 0, &S::checkHistory, 0), true, false),
    option(number("delete_bad_in_a_row", 0, &S::deleteBadInARow, 0, 0, kMaxBadInARow), true),
};

// The settings.dat fields come first, numbered from 1 in file order.
constexpr bool fileOrderHolds() {
    int expected = 1;
    bool optionsBegun = false;
    for (const SettingInfo& s : kSettings) {
        if (s.field == 0) {
            optionsBegun = true;
            if (s.effect != E::Option) return false;
        } else if (optionsBegun || s.field != expected++) {
            return false;
        }
    }
    return true;
}
static_assert(fileOrderHolds(), "settings.dat fields out of order");

}  // namespace

std::span<const SettingInfo> settingsTable() {
    return kSettings;
}

const SettingInfo* findSetting(std::string_view name) {
    for (const SettingInfo& s : kSettings)
        if (s.byName && s.name == name) return &s;
    return nullptr;
}

const SettingInfo* lookUpSetting(std::string_view name) {
    for (const SettingInfo& s : kSettings)
        if (s.name == name) return &s;
    return nullptr;
}

const SettingInfo* findSettingField(int field) {
    if (field <= 0 || field > int(std::size(kSettings))) return nullptr;
    const SettingInfo& s = kSettings[field - 1];
    return s.field == field ? &s : nullptr;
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
    const SettingInfo* setting = lookUpSetting(name);
    // A name the table lacks is a slip in the code; the value passes unchanged.
    return setting ? correctSetting(*setting, value) : value;
}

int64_t correctLoadedSetting(const SettingInfo& setting, int64_t value) {
    switch (setting.onLoad) {
        case LoadCorrection::RaiseToLower:
            return value < setting.lower ? setting.lower : value;
        case LoadCorrection::AboveUpperToDefault:
            return value > setting.upper ? std::get<int64_t>(setting.defaultValue) : value;
        case LoadCorrection::None:
            break;
    }
    return value;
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

SettingValue settingDefault(const SettingInfo& setting) {
    if (const auto* text = std::get_if<std::string_view>(&setting.defaultValue))
        return std::string(*text);
    return std::get<int64_t>(setting.defaultValue);
}

std::optional<SettingValue> settingDefault(int field) {
    const SettingInfo* setting = findSettingField(field);
    if (!setting) return std::nullopt;
    return settingDefault(*setting);
}

}  // namespace orq
