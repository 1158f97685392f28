#include "agent/AgentCore.h"
#include "checking/ChainChecker.h"
#include "core/CountryTable.h"
#include "gui/browser/BrowserSettingsPage.h"
#include "gui/chains/ChainListPage.h"
#include "gui/chains/RulesPage.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ChainSettingsPage.h"
#include "gui/pages/CheckerSettingsPage.h"
#include "gui/pages/GeneralSettingsPage.h"
#include "gui/pages/HelpPage.h"
#include "gui/pages/LogPage.h"
#include "gui/pages/LogSettingsPage.h"
#include "gui/pages/PlaceholderPage.h"
#include "gui/pages/SchedulerPage.h"
#include "gui/pages/TrafficPage.h"
#include "gui/proxylist/ProxyFinderPage.h"
#include "gui/proxylist/ProxyListPage.h"
#include "gui/shell/MainWindow.h"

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

Page* createStandardPage(PageId page, const GuiServices& s, QWidget* parent) {
    switch (page) {
        case PageId::Settings:
            return new GeneralSettingsPage(*s.settings, s.agent, s.autostart, parent);
        case PageId::ChainSettings:
            return new ChainSettingsPage(*s.settings, parent);
        case PageId::Scheduler:
            return new SchedulerPage(*s.settings, s.agent, parent);
        case PageId::CheckerSettings:
            return new CheckerSettingsPage(*s.settings, s.agent, parent);
        case PageId::LogSettings:
            return new LogSettingsPage(*s.settings, parent);
        case PageId::Log:
            if (s.events) return new LogPage(*s.settings, *s.events, parent);
            return new PlaceholderPage(page, QStringLiteral("LOGS"), QSize(550, 400), parent);
        case PageId::Help:
            return new HelpPage(parent);
        case PageId::About:
            return new AboutPage(parent);
        case PageId::BrowserSettings:
            return new BrowserSettingsPage(*s.settings, s.core ? &s.core->systemProxy() : nullptr,
                                           browser::BrowserPaths::fromEnvironment(), parent);
        // Without the stores (a stand-in agent in tests) a page shows its title.
        case PageId::ProxyList:
            if (s.settings && s.proxies) return createProxyListPage(s, parent);
            return new PlaceholderPage(page, QStringLiteral("PROXY LIST"), QSize(600, 300), parent);
        case PageId::ProxyFinder:
            if (s.core && s.core->finder())
                return new ProxyFinderPage(*s.settings, *s.core->finder(), s.core->countries(),
                                           parent);
            return new PlaceholderPage(page, QStringLiteral("PROXY FINDER"), QSize(600, 300),
                                       parent);
        case PageId::Traffic:
            if (s.core) return new TrafficPage(s.core->traffic(), parent);
            return new PlaceholderPage(page, QStringLiteral("TRAFFIC"), QSize(500, 380), parent);
        case PageId::Rules:
            if (s.core)
                return new RulesPage(s.core->rules(), s.core->chains(), s.core->proxies(),
                                     s.core->settings(), *s.sink, parent);
            return new PlaceholderPage(page, QStringLiteral("RULES"), QSize(600, 300), parent);
        case PageId::Chains: {
            if (!s.settings || !s.proxies || !s.chains || !s.notifier)
                return new PlaceholderPage(page, QStringLiteral("PROXY CHAINS"), QSize(600, 300),
                                           parent);
            // Chain checks need the engine's context; a stand-in agent has none.
            std::unique_ptr<checking::ChainChecker> checker;
            if (s.core)
                checker = std::make_unique<checking::ChainChecker>(
                    s.core->engine().context(), s.core->countries(), &s.core->chainHealth());
            auto* chainsPage =
                new ChainListPage(*s.settings, *s.proxies, *s.chains, std::move(checker),
                                  s.core ? &s.core->countries() : nullptr, *s.notifier, parent);
            if (s.core) chainsPage->setTraffic(&s.core->traffic());
            return chainsPage;
        }
    }
    return nullptr;
}

}  // namespace orq::gui
