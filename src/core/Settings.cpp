#include "Settings.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/BinaryFile.h"
#include "core/DataFile.h"
#include "core/MessageSink.h"
#include "core/RecordFields.h"
#include "core/SettingsTable.h"
#include "core/SplitText.h"
#include "platform/Autostart.h"
#include "platform/SecretBox.h"

namespace orq {

namespace {

enum class Secret { None, One, List };

// Every stored field in file order with its default. The visitor is called as
// visit(fieldNumber, field, default, secretKind).
template <typename Self, typename Visitor>
void visitSettingsFields(Self& s, Visitor&& v) {
    constexpr Secret N = Secret::None;
    v(1, s.windowLeft, 20, N);
    v(2, s.windowTop, 20, N);
    v(3, s.windowWidth, 800, N);
    v(4, s.windowHeight, 400, N);
    v(5, s.windowShowState, 1, N);
    v(6, s.splitterPosition, 190, N);
    v(7, s.acceptLocalOnly, 1, N);
    v(8, s.startWithSystem, 1, N);
    v(9, s.runHttpServer, 1, N);
    v(10, s.runHttpsServer, 1, N);
    v(11, s.runSocks4Server, 1, N);
    v(12, s.runSocks4aServer, 1, N);
    v(13, s.runSocks5Server, 1, N);
    v(14, s.runSocks5AuthServer, 1, N);
    v(15, s.useProxyTunnel, 0, N);
    v(16, s.tunnelType, 0, N);
    v(17, s.tunnelHost, "0.0.0.0", N);
    v(18, s.tunnelLogin, "", N);
    v(19, s.tunnelPassword, "", Secret::One);
    v(20, s.tunnelPort, 0, N);
    v(21, s.checkerThreads, 1, N);
    v(22, s.checkTimeout, 7, N);
    v(23, s.fasterThanDefault, 16000, N);
    v(24, s.checkHttp, 1, N);
    v(25, s.checkHttps, 1, N);
    v(26, s.checkSocks4, 1, N);
    v(27, s.checkSocks4a, 1, N);
    v(28, s.checkSocks5, 1, N);
    v(29, s.checkSocks5Auth, 0, N);
    v(30, s.chainTimeout, 10, N);
    v(31, s.colour1, 0x0000AAFFu, N);
    v(32, s.colour2, 0x0064FFFFu, N);
    v(33, s.colour3, 0x0064FF64u, N);
    v(34, s.colour4, 0x000000FFu, N);
    v(35, s.colour5, 0x00FF6000u, N);
    v(36, s.checkProxiesAutomatically, 1, N);
    v(37, s.checkChainsAutomatically, 1, N);
    v(38, s.deleteBadProxiesAutomatically, 0, N);
    v(39, s.blockRequestsIfChainFailed, 1, N);
    v(40, s.newChainIsDefault, 1, N);
    v(41, s.oneBadProxyFailsChain, 0, N);
    v(42, s.reservedByte1, 1, N);
    v(43, s.reservedByte2, 0, N);
    v(44, s.useCheckerScript, 1, N);
    v(45, s.checkerScriptUrl, "http://", N);
    v(46, s.webProxyCheckerUrl, "http://", N);
    v(47, s.checkerAuthentication, 0, N);
    v(48, s.checkerLogin, "", N);
    v(49, s.checkerPassword, "", Secret::One);
    v(50, s.checkerHost, "", N);
    v(51, s.checkerPort, 80, N);
    v(52, s.agentOn, 1, N);
    v(53, s.autoChangeChains, 0, N);
    v(54, s.changeMode, 0, N);
    v(55, s.selectionMode, 0, N);
    v(56, s.selectAnotherChainIfFailed, 1, N);
    v(57, s.clearInUseIfChainFailed, 1, N);
    v(58, s.chainAttempts, 3, N);
    v(59, s.markProxyBadAfterFailures, 1, N);
    v(60, s.failuresBeforeBad, 2, N);
    v(61, s.changeEveryMinutes, 5, N);
    v(62, s.changeEveryRequests, 10, N);
    v(63, s.mainChainName, "Orvandelquistram", N);
    v(64, s.listenPort, 8080, N);
    v(65, s.logRequests, 1, N);
    v(66, s.logErrors, 1, N);
    v(67, s.logUpdates, 1, N);
    v(68, s.logChecks, 1, N);
    v(69, s.showRequests, 1, N);
    v(70, s.showErrors, 1, N);
    v(71, s.showUpdates, 1, N);
    v(72, s.showChecks, 1, N);
    v(73, s.showNewEvents, 1, N);
    v(74, s.clearLogsOnExit, 0, N);
    v(75, s.logLimit, 15000, N);
    v(76, s.blockApplets, 0, N);
    v(77, s.blockScripts, 0, N);
    v(78, s.changeBrowserIdentity, 0, N);
    v(79, s.changeReferrer, 1, N);
    v(80, s.customUserAgent, 0, N);
    v(81, s.systemName, "", N);
    v(82, s.browserName, "", N);
    v(83, s.customUserAgentText, "", N);
    v(84, s.referrer, "", N);
    v(85, s.locationDisplayForm, 3, N);
    v(86, s.autoUpdate, 0, N);
    v(87, s.useWebUpdate, 1, N);
    v(88, s.updateMode, 0, N);
    v(89, s.updateTime, 0x00050000u, N);
    v(90, s.updateDays, 64, N);
    v(91, s.autoCheck, 0, N);
    v(92, s.checkMode, 0, N);
    v(93, s.checkTime, 0x00060000u, N);
    v(94, s.checkDays, 64, N);
    v(95, s.reservedText, "", N);
    v(96, s.sourceUrls, "http://", N);
    v(97, s.sourceUseFlags, "0", N);
    v(98, s.sourceIpColumns, "1", N);
    v(99, s.sourcePortColumns, "2", N);
    v(100, s.sourceLocationColumns, "4", N);
    v(101, s.sourceCountriesModes, "0", N);
    v(102, s.sourceCountries, "", N);
    v(103, s.sourceScopes, "", N);
    v(104, s.sourceLoginRequiredFlags, "0", N);
    v(105, s.sourceLogins, "", N);
    v(106, s.sourcePasswords, "", Secret::List);
    v(107, s.sourceLoginMethods, "0", N);
    v(108, s.sourceDefaultPorts, "0", N);
    v(109, s.takeLocations, 1, N);
    v(110, s.finderProtocol, 1, N);
    v(111, s.importIpColumn, 1, N);
    v(112, s.importPortColumn, 2, N);
    v(113, s.importLocationColumn, 4, N);
    v(114, s.importGetLocation, 1, N);
    v(115, s.exportAddressForm, 0, N);
    v(116, s.exportSeparator, 0, N);
    v(117, s.exportFields, "", N);
    v(118, s.reservedByte3, 0, N);
}

template <typename T>
struct AtomicValue;
template <typename T>
struct AtomicValue<std::atomic<T>> {
    using type = T;
};

// Items of a ";"-terminated list, including the (normally empty) rest after the last ";".
std::vector<std::string> splitItems(const std::string& list) {
    std::vector<std::string> items;
    for (std::string_view item : splitAt(list, ';')) items.emplace_back(item);
    return items;
}

std::string joinItems(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ';';
        out += items[i];
    }
    return out;
}

constexpr int kSourcePasswordKey = 1000;

}  // namespace

Settings::Settings() {
    allLocalAddresses.set({"127.0.0.1"});
    localIpv6Addresses.set({"::1"});
}

std::string Settings::filePath() const {
    return installDir + "/" + std::string(kSettingsFileName);
}

void Settings::setDefaultValues() {
    visitSettingsFields(*this, [](int, auto& field, auto def, Secret) { field = def; });
    m_sealed.clear();
    m_hasValues = true;
}

void Settings::applyDefaults() {
    setDefaultValues();
    updateAutostart();
}

bool Settings::updateAutostart() const {
    return !m_autostart || m_autostart->set(startWithSystem.load() != 0);
}

bool Settings::loadFromBytes(std::string_view bytes) {
    return parseBytes(bytes) != ParseResult::Wrong;
}

ParseResult Settings::parseBytes(std::string_view bytes) {
    BinaryReader r(bytes);
    if (!r.header(kSettingsHeader)) return ParseResult::Wrong;
    // A field the file lacks takes the value a new settings file has, never a zero left from
    // start-up or a value from before ("ACCEPT LOCAL REQUESTS ONLY" off would open the agent
    // to the whole network).
    setDefaultValues();
    auto open = [this](int key, const std::string& stored) {
        std::string plain;
        if (!platform::unprotectSecret(stored, plain)) {
            m_sealed[key] = {std::string(), stored};
            return std::string();
        }
        if (platform::isProtectedSecret(stored))
            m_sealed[key] = {plain, stored};
        else
            m_sealed.erase(key);
        return plain;
    };
    visitSettingsFields(*this, [&](int no, auto& field, auto, Secret secret) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, GuardedText>) {
            std::string text;
            if (!r.text(text)) {
                if (secret == Secret::List) m_sourcePasswordItems = splitItems(field.get()).size();
                return;
            }
            if (secret == Secret::One) {
                text = open(no, text);
            } else if (secret == Secret::List) {
                for (auto it = m_sealed.begin(); it != m_sealed.end();)
                    it = it->first >= kSourcePasswordKey ? m_sealed.erase(it) : std::next(it);
                std::vector<std::string> items = splitItems(text);
                m_sourcePasswordItems = items.size();
                for (size_t i = 0; i < items.size(); ++i)
                    items[i] = open(kSourcePasswordKey + static_cast<int>(i), items[i]);
                text = joinItems(items);
            }
            field = std::move(text);
        } else {
            typename AtomicValue<Field>::type value{};
            if (!field::read(r, value)) return;
            // Corrections of values no page could have stored.
            if constexpr (std::is_same_v<decltype(value), int32_t>) {
                if (no == 6 && value < 190) value = 190;
            }
            if constexpr (std::is_same_v<decltype(value), uint32_t>) {
                if (no == 21 && value > 3) value = 1;
            }
            field = value;
        }
    });
    m_hasValues = true;
    rebuildUserAgent();
    return r.failed() ? ParseResult::Incomplete : ParseResult::Whole;
}

std::string Settings::saveToBytes() const {
    BinaryWriter w;
    w.header(kSettingsHeader);
    auto seal = [this](int key, const std::string& plain) {
        auto it = m_sealed.find(key);
        if (it != m_sealed.end() && it->second.first == plain) return it->second.second;
        if (plain.empty()) return std::string();
        std::string sealed = platform::protectSecret(plain);
        if (!sealed.empty()) m_sealed[key] = {plain, sealed};
        return sealed;
    };
    visitSettingsFields(*this, [&](int no, const auto& field, auto, Secret secret) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, GuardedText>) {
            std::string text = field.get();
            if (secret == Secret::One) {
                text = seal(no, text);
            } else if (secret == Secret::List) {
                std::vector<std::string> items = splitItems(text);
                if (items.size() != m_sourcePasswordItems) {
                    // Sources were added or removed: an unreadable password no longer knows
                    // which source it belonged to.
                    for (auto it = m_sealed.begin(); it != m_sealed.end();)
                        it = it->first >= kSourcePasswordKey && it->second.first.empty()
                                 ? m_sealed.erase(it)
                                 : std::next(it);
                    m_sourcePasswordItems = items.size();
                }
                for (size_t i = 0; i < items.size(); ++i)
                    items[i] = seal(kSourcePasswordKey + static_cast<int>(i), items[i]);
                text = joinItems(items);
            }
            w.text(text);
        } else {
            field::write(w, field.load());
        }
    });
    return w.take();
}

bool Settings::load(MessageSink& sink) {
    const LoadResult result =
        loadDataFile(filePath(), sink,
                     {"WRONG SETTINGS.DAT",
                      "SETTINGS.DAT ENDS TOO EARLY: THE SETTINGS IT LACKS TAKE THEIR DEFAULTS."},
                     [this](std::string_view bytes) { return parseBytes(bytes); });
    if (result == LoadResult::Missing) applyDefaults();
    // Running on the all-zero values of start-up (listen port 0, no time-outs) and saving them
    // at exit would help nobody; the defaults are what a first start gets.
    if (result == LoadResult::Failed && !m_hasValues) setDefaultValues();
    return result == LoadResult::Loaded;
}

uint64_t Settings::contentHash() const {
    // Sealed passwords are cached per password, so unchanged settings give the same bytes.
    const std::string bytes = saveToBytes();
    return std::hash<std::string_view>{}(bytes) ^ bytes.size();
}

bool Settings::save(MessageSink& sink) const {
    return saveDataFile(filePath(), saveToBytes(), sink);
}

void Settings::rebuildUserAgent() {
    if (customUserAgent.load())
        effectiveUserAgent = customUserAgentText.get();
    else
        effectiveUserAgent = composeUserAgent(systemName.get(), browserName.get(), true);
}

namespace {

std::string fill(const char* fmt, std::string_view a, std::string_view b = {}) {
    // fmt holds one or two "%s".
    std::string out;
    bool first = true;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += first ? a : b;
            first = false;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string_view systemToken(std::string_view name, bool afterLoad) {
    static constexpr std::pair<std::string_view, std::string_view> kTokens[] = {
        {"WINDOWS 7", "Windows NT 6.1"},
        {"WINDOWS VISTA", "Windows NT 6.0"},
        {"MAC OS", "Macintosh; U; Intel Mac OS X; en"},
        {"LINUX", "X11; Linux i686; en"},
        {"WINDOWS XP", "Windows NT 5.1"},
        {"WINDOWS 2003", "Windows NT 5.2"},
        {"WINDOWS 2000", "Windows NT 5.0"},
    };
    if (afterLoad && name == "NONE") return {};
    for (const auto& [n, token] : kTokens)
        if (n == name) return token;
    return name;
}

}  // namespace

std::optional<SettingValue> settingDefault(int field) {
    std::optional<SettingValue> found;
    Settings none;
    visitSettingsFields(none, [&](int no, auto&, auto def, Secret) {
        if (no != field) return;
        if constexpr (std::is_convertible_v<decltype(def), std::string>)
            found = std::string(def);
        else
            found = int64_t(def);
    });
    return found;
}

std::string composeUserAgent(std::string_view systemName, std::string_view browserName,
                             bool afterLoad) {
    const std::string_view t = systemToken(systemName, afterLoad);
    const std::string_view b = browserName;
    if (systemName == "MAC OS") {
        if (b == "INTERNET EXPLORER 8.0") return fill("Mozilla/5.0 (%s) MSIE 8.0", t);
        if (b == "INTERNET EXPLORER 7.0") return fill("Mozilla/5.0 (%s) MSIE 7.0", t);
        if (b == "INTERNET EXPLORER 6.0") return fill("Mozilla/5.0 (%s) MSIE 6.0", t);
        if (b == "OPERA 10.6") return fill("Mozilla/5.0 (%s) Opera/10.60", t);
        if (b == "FIREFOX 3.6")
            return fill(afterLoad ? "Mozilla/5.0 (%s) Gecko/20100505 Firefox/3.6.3"
                                  : "Mozilla/5.0 (%s) Gecko/20080701 Firefox/3.6.3",
                        t);
        if (b == "SAFARI 4.0")
            return fill(
                "Mozilla/5.0 (%s) AppleWebKit/522.15.5 (KHTML, like Gecko) Version/4.0.5 "
                "Safari/522.15.5",
                t);
        return fill("Mozilla/5.0 (%s) %s", t, b);
    }
    if (b == "INTERNET EXPLORER 8.0") return fill("Mozilla/4.0 (compatible; MSIE 8.0; %s)", t);
    if (b == "INTERNET EXPLORER 7.0") return fill("Mozilla/4.0 (compatible; MSIE 7.0; %s)", t);
    if (b == "INTERNET EXPLORER 6.0") return fill("Mozilla/4.0 (compatible; MSIE 6.0; %s)", t);
    if (b == "OPERA 10.6") return fill("Opera/10.60 (%s; U; en)", t);
    if (b == "FIREFOX 3.6")
        return fill("Mozilla/5.0 (Windows; U; %s; en-US; rv:1.9.0.1) Gecko/20100505 Firefox/3.6.3",
                    t);
    if (b == "SAFARI 4.0")
        return fill(
            "Mozilla/5.0 (Windows; U; %s; en;) AppleWebKit/522.15.5 (KHTML, like Gecko) "
            "Version/4.0.5 Safari/522.15.5",
            t);
    // "INTERNET EXPLORER 5.5" and any typed name.
    return fill("Mozilla/4.0 (compatible; %s; %s)", b, t);
}

}  // namespace orq
