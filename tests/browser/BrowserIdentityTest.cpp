#include <gtest/gtest.h>

#include "browser/BrowserIdentity.h"
#include "core/Settings.h"

using namespace orq;
using namespace orq::browser;

namespace {

struct UaCase {
    const char* os;
    const char* browser;
    bool afterLoad;
    const char* expected;
};

const UaCase kUaCases[] = {
    {"WINDOWS XP", "INTERNET EXPLORER 8.0", false,
     "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)"},
    {"MAC OS", "FIREFOX 3.6", false,
     "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) Gecko/20080701 Firefox/3.6.3"},
    {"WINDOWS 98", "INTERNET EXPLORER 5.5", false,
     "Mozilla/4.0 (compatible; INTERNET EXPLORER 5.5; WINDOWS 98)"},
    {"LINUX", "NETSURF 3", false, "Mozilla/4.0 (compatible; NETSURF 3; X11; Linux i686; en)"},
    {"MAC OS", "INTERNET EXPLORER 5.5", false,
     "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) INTERNET EXPLORER 5.5"},
    {"MAC OS", "SAFARI 4.0", false,
     "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) AppleWebKit/522.15.5 (KHTML, like Gecko) "
     "Version/4.0.5 Safari/522.15.5"},
    {"WINDOWS 7", "OPERA 10.6", false, "Opera/10.60 (Windows NT 6.1; U; en)"},
    {"WINDOWS VISTA", "FIREFOX 3.6", false,
     "Mozilla/5.0 (Windows; U; Windows NT 6.0; en-US; rv:1.9.0.1) Gecko/20100505 Firefox/3.6.3"},
    // Typed names pass through unchanged, percent signs included.
    {"MY OS 100%s", "INTERNET EXPLORER 6.0", false,
     "Mozilla/4.0 (compatible; MSIE 6.0; MY OS 100%s)"},
    // Names compare exactly: a lower-case name is a typed name.
    {"windows xp", "internet explorer 8.0", false,
     "Mozilla/4.0 (compatible; internet explorer 8.0; windows xp)"},
    // The rebuild after loading: "NONE" is no system, Firefox on MAC OS has the 2010 date.
    {"NONE", "INTERNET EXPLORER 7.0", true, "Mozilla/4.0 (compatible; MSIE 7.0; )"},
    {"NONE", "INTERNET EXPLORER 7.0", false, "Mozilla/4.0 (compatible; MSIE 7.0; NONE)"},
    {"MAC OS", "FIREFOX 3.6", true,
     "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en) Gecko/20100505 Firefox/3.6.3"},
    {"WINDOWS VISTA", "INTERNET EXPLORER 8.0", true,
     "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)"},
};

}  // namespace

TEST(BrowserIdentity, UserAgentTable) {
    for (const UaCase& c : kUaCases) {
        SCOPED_TRACE(std::string(c.os) + " / " + c.browser + (c.afterLoad ? " after load" : ""));
        if (!c.afterLoad) {
            IdentityValues v;
            v.osName = c.os;
            v.browserName = c.browser;
            EXPECT_EQ(effectiveUserAgent(v), c.expected);
        }
        EXPECT_EQ(composeUserAgent(c.os, c.browser, c.afterLoad), c.expected);
    }
}

TEST(BrowserIdentity, EveryListedNameHasItsOwnFormat) {
    // Each listed browser on each listed OS gives a distinct string that never falls back to
    // the generic form, except Internet Explorer 5.5, which is the generic form.
    for (const std::string& os : osNames()) {
        for (const std::string& browser : browserNames()) {
            std::string ua = composeUserAgent(os, browser);
            bool generic = ua.find(browser) != std::string::npos;
            EXPECT_EQ(generic, browser == "INTERNET EXPLORER 5.5") << os << " / " << browser;
        }
    }
    EXPECT_EQ(osNames().front(), "WINDOWS 7");
    EXPECT_EQ(osNames().size(), 11u);
    EXPECT_EQ(browserNames().front(), kDefaultBrowserName);
}

TEST(BrowserIdentity, CustomUserAgentIgnoresOsAndBrowser) {
    Settings settings;
    IdentityValues v;
    v.customUserAgent = true;
    v.customUserAgentText = "MyAgent/1.0";
    for (const char* os : {"WINDOWS XP", "MAC OS", ""}) {
        v.osName = os;
        v.browserName = "SAFARI 4.0";
        applyIdentity(settings, v);
        EXPECT_EQ(settings.effectiveUserAgent.get(), "MyAgent/1.0");
    }
    settings.rebuildUserAgent();  // the load rebuild agrees
    EXPECT_EQ(settings.effectiveUserAgent.get(), "MyAgent/1.0");
}

TEST(BrowserIdentity, ReferrerChoicesStoreAndLoadBack) {
    const auto& choices = referrerChoices();
    const auto& addresses = referrerAddresses();
    ASSERT_EQ(choices.size(), 6u);
    ASSERT_EQ(addresses.size(), 4u);
    EXPECT_EQ(choices[1], kEmptyReferrerChoice);
    EXPECT_EQ(choices[5], kKeepReferrerChoice);
    for (const std::string& a : addresses) {
        EXPECT_NE(a.find("://"), std::string::npos) << a;
        EXPECT_EQ(a.find('/', a.find("://") + 3), std::string::npos) << a << " has a path";
    }
    struct Case {
        std::string choice;
        std::string referrer;
        bool change;
    };
    const Case cases[] = {
        {choices[0], addresses[0], true}, {kEmptyReferrerChoice, "", true},
        {choices[2], addresses[1], true}, {choices[3], addresses[2], true},
        {choices[4], addresses[3], true}, {kKeepReferrerChoice, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_NE(c.choice, c.referrer);  // shown in capitals, stored in lower case
        ReferrerSetting r = referrerForChoice(c.choice);
        EXPECT_EQ(r.referrer, c.referrer);
        EXPECT_EQ(r.change, c.change);
        EXPECT_EQ(choiceForReferrer(r.referrer, r.change), c.choice);
    }
    // Anything else stores and shows the maker's home page.
    EXPECT_EQ(referrerForChoice("HTTP://EXAMPLE.ORG").referrer, addresses[0]);
    EXPECT_TRUE(referrerForChoice("").change);
    EXPECT_EQ(choiceForReferrer("http://example.org", true), choices[0]);
    EXPECT_EQ(choiceForReferrer("http://example.org", false), choices[0]);
    EXPECT_EQ(choiceForReferrer(addresses[1], false), choices[0]);
    EXPECT_EQ(choiceForReferrer(choices[2], true), choices[0]);  // capitals are not stored form
}

TEST(BrowserIdentity, LoadFillsEmptyNamesAndApplyStoresEveryField) {
    Settings settings;
    settings.changeBrowserIdentity = 1;
    settings.changeReferrer = 1;
    settings.referrer = "";
    settings.blockScripts = 1;
    IdentityValues v = loadIdentity(settings, "LINUX");
    EXPECT_TRUE(v.changeIdentity);
    EXPECT_EQ(v.osName, "LINUX");
    EXPECT_EQ(v.browserName, "INTERNET EXPLORER 8.0");
    EXPECT_EQ(v.referrerChoice, kEmptyReferrerChoice);
    EXPECT_TRUE(v.blockScripts);
    EXPECT_FALSE(v.blockApplets);
    EXPECT_EQ(loadIdentity(settings).osName, "LINUX");
    // An unknown system leaves the OS name empty.
    EXPECT_EQ(loadIdentity(settings, "").osName, "");

    v.osName = "WINDOWS VISTA";
    v.browserName = "INTERNET EXPLORER 8.0";
    v.referrerChoice = kKeepReferrerChoice;
    v.blockApplets = true;
    applyIdentity(settings, v);
    EXPECT_EQ(settings.systemName.get(), "WINDOWS VISTA");
    EXPECT_EQ(settings.referrer.get(), "");
    EXPECT_EQ(settings.changeReferrer.load(), 0);
    EXPECT_EQ(settings.blockApplets.load(), 1);
    EXPECT_EQ(settings.effectiveUserAgent.get(),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)");
    // Stored names come back as they were stored.
    IdentityValues again = loadIdentity(settings, "LINUX");
    EXPECT_EQ(again.osName, "WINDOWS VISTA");
    EXPECT_EQ(again.referrerChoice, kKeepReferrerChoice);
    // The rebuild after loading gives the same string.
    settings.effectiveUserAgent = "";
    settings.rebuildUserAgent();
    EXPECT_EQ(settings.effectiveUserAgent.get(),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0)");
}
