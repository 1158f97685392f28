#include "browser/BrowserIdentity.h"

#include <cctype>

#include "core/Addresses.h"
#include "core/Settings.h"

#ifndef ORQ_REFERRER_MAKER
#define ORQ_REFERRER_MAKER "https://www.orvandelquistram.com"
#endif
#ifndef ORQ_REFERRER_GOOGLE
#define ORQ_REFERRER_GOOGLE "https://www.google.com"
#endif
#ifndef ORQ_REFERRER_BING
#define ORQ_REFERRER_BING "https://www.bing.com"
#endif
#ifndef ORQ_REFERRER_YAHOO
#define ORQ_REFERRER_YAHOO "https://www.yahoo.com"
#endif

namespace orq::browser {

const char kDefaultBrowserName[] = "INTERNET EXPLORER 8.0";
const char kEmptyReferrerChoice[] = "EMPTY REFERRER";
const char kKeepReferrerChoice[] = "DON'T CHANGE REFERRER";

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const std::vector<std::string>& osNames() {
    static const std::vector<std::string> names{
        "WINDOWS 7",    "WINDOWS VISTA", "MAC OS",     "LINUX",      "WINDOWS XP", "WINDOWS 2003",
        "WINDOWS 2000", "WINDOWS ME",    "WINDOWS NT", "WINDOWS 98", "WINDOWS 95"};
    return names;
}

const std::vector<std::string>& browserNames() {
    static const std::vector<std::string> names{
        "INTERNET EXPLORER 8.0", "FIREFOX 3.6",           "SAFARI 4.0",           "OPERA 10.6",
        "INTERNET EXPLORER 7.0", "INTERNET EXPLORER 6.0", "INTERNET EXPLORER 5.5"};
    return names;
}

const std::vector<std::string>& referrerAddresses() {
    // Stored in lower case whatever the build was given.
    static const std::vector<std::string> addresses{
        lower(ORQ_REFERRER_MAKER), lower(ORQ_REFERRER_GOOGLE), lower(ORQ_REFERRER_BING),
        lower(ORQ_REFERRER_YAHOO)};
    return addresses;
}

const std::vector<std::string>& referrerChoices() {
    static const std::vector<std::string> choices = [] {
        const auto& a = referrerAddresses();
        return std::vector<std::string>{upper(a[0]), kEmptyReferrerChoice, upper(a[1]),
                                        upper(a[2]), upper(a[3]),          kKeepReferrerChoice};
    }();
    return choices;
}

ReferrerSetting referrerForChoice(std::string_view choice) {
    if (choice == kEmptyReferrerChoice) return {std::string(), true};
    if (choice == kKeepReferrerChoice) return {std::string(), false};
    for (const std::string& address : referrerAddresses())
        if (choice == upper(address)) return {address, true};
    return {referrerAddresses()[0], true};
}

std::string choiceForReferrer(std::string_view referrer, bool change) {
    if (referrer.empty() && change) return kEmptyReferrerChoice;
    if (change) {
        for (const std::string& address : referrerAddresses())
            if (referrer == address) return upper(address);
    }
    if (referrer.empty() && !change) return kKeepReferrerChoice;
    return upper(referrerAddresses()[0]);
}

IdentityValues loadIdentity(const Settings& settings, std::string_view currentSystemName) {
    IdentityValues v;
    v.changeIdentity = settings.changeBrowserIdentity.load() != 0;
    v.referrerChoice =
        choiceForReferrer(settings.referrer.get(), settings.changeReferrer.load() != 0);
    v.osName = settings.systemName.get();
    if (v.osName.empty()) v.osName = currentSystemName;
    v.browserName = settings.browserName.get();
    if (v.browserName.empty()) v.browserName = kDefaultBrowserName;
    v.customUserAgent = settings.customUserAgent.load() != 0;
    v.customUserAgentText = settings.customUserAgentText.get();
    v.blockApplets = settings.blockApplets.load() != 0;
    v.blockScripts = settings.blockScripts.load() != 0;
    return v;
}

IdentityValues loadIdentity(const Settings& settings) {
    return loadIdentity(settings, currentSystemName());
}

void applyIdentity(Settings& settings, const IdentityValues& values) {
    settings.changeBrowserIdentity = values.changeIdentity ? 1 : 0;
    ReferrerSetting r = referrerForChoice(values.referrerChoice);
    settings.referrer = r.referrer;
    settings.changeReferrer = r.change ? 1 : 0;
    settings.systemName = values.osName;
    settings.browserName = values.browserName;
    settings.customUserAgent = values.customUserAgent ? 1 : 0;
    settings.customUserAgentText = values.customUserAgentText;
    settings.effectiveUserAgent = effectiveUserAgent(values);
    settings.blockApplets = values.blockApplets ? 1 : 0;
    settings.blockScripts = values.blockScripts ? 1 : 0;
}

std::string effectiveUserAgent(const IdentityValues& values) {
    if (values.customUserAgent) return values.customUserAgentText;
    return composeUserAgent(values.osName, values.browserName);
}

}  // namespace orq::browser
