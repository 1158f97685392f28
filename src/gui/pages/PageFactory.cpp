#include "agent/AgentCore.h"
#include "browser/BrowserSettingsPage.h"
#include "chains/ChainListPage.h"
#include "chains/RulesPage.h"
#include "checking/ChainChecker.h"
#include "core/CountryTable.h"
#include "pages/AboutPage.h"
#include "pages/ChainSettingsPage.h"
#include "pages/CheckerSettingsPage.h"
#include "pages/GeneralSettingsPage.h"
#include "pages/HelpPage.h"
#include "pages/LogPage.h"
#include "pages/LogSettingsPage.h"
#include "pages/PlaceholderPage.h"
#include "pages/SchedulerPage.h"
#include "pages/TrafficPage.h"
#include "proxylist/ProxyFinderPage.h"
#include "proxylist/ProxyListPage.h"
#include "shell/MainWindow.h"

namespace orq::gui {

namespace {
// The proxy list page over the agent's stores, checker and country tables; without an agent
// core (a stand-in agent in tests) it lists and edits, but checks nothing.
Page* createProxyListPage(const GuiServices& s, QWidget* parent) {
    static const CountryTable noCountries;
    ProxyListPage::Services services;
    services.settings = s.settings;
    services.proxies = s.proxies;
    services.chains = s.chains;
    services.notifier = s.notifier;
    services.messages = s.sink;
    services.countries = &noCountries;
    if (s.core) {
        services.countries = &s.core->countries();
        services.checkRun = &s.core->checkRun();
        services.log = &s.core->log();
        services.facts = &s.core->facts();
    }
    return new ProxyListPage(services, parent);
}
}  // namespace

Page* createStandardPage(int number, const GuiServices& s, QWidget* parent) {
    switch (number) {
        case kPageSettings:
            return new GeneralSettingsPage(*s.settings, s.agent, s.autostart, parent);
        case kPageChainSettings:
            return new ChainSettingsPage(*s.settings, parent);
        case kPageScheduler:
            return new SchedulerPage(*s.settings, s.agent, parent);
        case kPageCheckerSettings:
            return new CheckerSettingsPage(*s.settings, s.agent, parent);
        case kPageLogSettings:
            return new LogSettingsPage(*s.settings, parent);
        case kPageLog:
            if (s.events) return new LogPage(*s.settings, *s.events, parent);
            return new PlaceholderPage(number, QStringLiteral("LOGS"), QSize(550, 400), parent);
        case kPageHelp:
            return new HelpPage(parent);
        case kPageAbout:
            return new AboutPage(parent);
        case kPageBrowserSettings:
            return new BrowserSettingsPage(*s.settings, s.core ? &s.core->systemProxy() : nullptr,
                                           browser::BrowserPaths::fromEnvironment(), parent);
        // Without the stores (a stand-in agent in tests) a page shows its title.
        case kPageProxyList:
            if (s.settings && s.proxies) return createProxyListPage(s, parent);
            return new PlaceholderPage(number, QStringLiteral("PROXY LIST"), QSize(600, 300),
                                       parent);
        case kPageProxyFinder:
            if (s.core && s.core->finder())
                return new ProxyFinderPage(*s.settings, *s.core->finder(), s.core->countries(),
                                           parent);
            return new PlaceholderPage(number, QStringLiteral("PROXY FINDER"), QSize(600, 300),
                                       parent);
        case kPageTraffic:
            if (s.core) return new TrafficPage(s.core->traffic(), parent);
            return new PlaceholderPage(number, QStringLiteral("TRAFFIC"), QSize(500, 380), parent);
        case kPageRules:
            if (s.core)
                return new RulesPage(s.core->rules(), s.core->chains(), s.core->proxies(),
                                     s.core->settings(), *s.sink, parent);
            return new PlaceholderPage(number, QStringLiteral("RULES"), QSize(600, 300), parent);
        case kPageChains: {
            if (!s.settings || !s.proxies || !s.chains)
                return new PlaceholderPage(number, QStringLiteral("PROXY CHAINS"), QSize(600, 300),
                                           parent);
            // Chain checks need the engine's context; a stand-in agent has none.
            std::unique_ptr<checking::ChainChecker> checker;
            if (s.core)
                checker = std::make_unique<checking::ChainChecker>(
                    s.core->engine().context(), s.core->countries(), &s.core->chainHealth());
            auto* page = new ChainListPage(*s.settings, *s.proxies, *s.chains, std::move(checker),
                                           s.core ? &s.core->countries() : nullptr, parent);
            if (s.core) page->setTraffic(&s.core->traffic());
            return page;
        }
        default:
            return nullptr;
    }
}

}  // namespace orq::gui
