#pragma once
// The browser identity the agent can present: the OS and browser tables, the User-Agent
// composed from them, and the Referer choices of the browser settings page.

#include <string>
#include <string_view>
#include <vector>

namespace orq {
class Settings;
}

namespace orq::browser {

extern const char kDefaultBrowserName[];  // "INTERNET EXPLORER 8.0"
extern const char kEmptyReferrerChoice[];
extern const char kKeepReferrerChoice[];

// Names in the order the page lists them.
const std::vector<std::string>& osNames();
const std::vector<std::string>& browserNames();

// The User-Agent formats themselves are orq::composeUserAgent (core/Settings.h), which the
// settings load uses too.

// The Referer addresses offered, lower case, in display order: the maker's home page, then
// the Google, Bing and Yahoo home pages.
const std::vector<std::string>& referrerAddresses();

// The referrer choices in display order, as the page shows them.
const std::vector<std::string>& referrerChoices();

// What a referrer choice stores: the Referer text and the change-referrer flag.
struct ReferrerSetting {
    std::string referrer;
    bool change = true;
};
ReferrerSetting referrerForChoice(std::string_view choice);

// The choice that shows a stored Referer text and change-referrer flag.
std::string choiceForReferrer(std::string_view referrer, bool change);

// The identity half of the browser settings page, as its controls hold it.
struct IdentityValues {
    bool changeIdentity = false;
    std::string referrerChoice;
    std::string osName;
    std::string browserName;
    bool customUserAgent = false;
    std::string customUserAgentText;
    bool blockApplets = false;
    bool blockScripts = false;
};

// Load (page initialisation and RESET): the page values for the stored settings. An empty OS
// name becomes currentSystemName, an empty browser name the default browser.
IdentityValues loadIdentity(const Settings& settings, std::string_view currentSystemName);
// The same with this computer's system name (orq::currentSystemName).
IdentityValues loadIdentity(const Settings& settings);

// APPLY: stores the page values and the effective User-Agent they give.
void applyIdentity(Settings& settings, const IdentityValues& values);

// The User-Agent APPLY stores: the custom text, or composed from the OS and browser names.
std::string effectiveUserAgent(const IdentityValues& values);

}  // namespace orq::browser
