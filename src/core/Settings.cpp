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

// Calls visit(entry, field) for every field of settings.dat in file order.
template <typename Self, typename Visitor>
void visitSettingsFields(Self& s, Visitor&& visit) {
    for (const SettingInfo& setting : settingsTable()) {
        if (setting.field == 0) break;  // the options.ini fields follow
        std::visit([&](auto member) { visit(setting, s.*member); }, setting.member);
    }
}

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
    visitSettingsFields(*this, [](const SettingInfo& setting, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, GuardedText>)
            field = std::string(std::get<std::string_view>(setting.defaultValue));
        else
            field =
                static_cast<typename Field::value_type>(std::get<int64_t>(setting.defaultValue));
    });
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
    visitSettingsFields(*this, [&](const SettingInfo& setting, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, GuardedText>) {
            std::string text;
            if (!r.text(text)) {
                if (setting.kind == SettingKind::SecretList)
                    m_sourcePasswordItems = splitItems(field.get()).size();
                return;
            }
            if (setting.kind == SettingKind::Secret) {
                text = open(setting.field, text);
            } else if (setting.kind == SettingKind::SecretList) {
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
            typename Field::value_type value{};
            if (!field::read(r, value)) return;
            field = static_cast<typename Field::value_type>(correctLoadedSetting(setting, value));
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
    visitSettingsFields(*this, [&](const SettingInfo& setting, const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, GuardedText>) {
            std::string text = field.get();
            if (setting.kind == SettingKind::Secret) {
                text = seal(setting.field, text);
            } else if (setting.kind == SettingKind::SecretList) {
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
