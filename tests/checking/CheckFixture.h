#pragma once
// What every checker test needs: settings with short time-outs, the shipped country tables,
// an event log, and a notifier that records what the checker threads post.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "support/RecordingNotifier.h"

namespace orq::test {

struct Posted {
    ui::Message message;
    std::thread::id thread;
};

// Also keeps the thread each message came from, and runs a hook after each.
class CheckNotifier : public RecordingNotifier {
public:
    std::vector<Posted> posted() const {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    // How many proxy check reports of one step were posted.
    size_t countReports(ui::ProxyCheckReport::Step step) const {
        size_t n = 0;
        for (const auto& c : calls())
            if (const auto* r = std::get_if<ui::ProxyCheckReport>(&c)) n += r->step == step;
        return n;
    }
    // The chains of the chain check's progress of one step, in order.
    std::vector<ChainPtr> chainsAt(ui::ChainCheckProgress::Step step) const {
        std::vector<ChainPtr> chains;
        for (const auto& p : posted())
            if (const auto* c = std::get_if<ui::ChainCheckProgress>(&p.message))
                if (c->step == step) chains.push_back(c->chain);
        return chains;
    }
    bool chainCheckEnded() const {
        const std::vector<Posted> all = posted();
        const auto* last =
            all.empty() ? nullptr : std::get_if<ui::ChainCheckProgress>(&all.back().message);
        return last && last->step == ui::ChainCheckProgress::Step::Ended;
    }
    void clear() {
        RecordingNotifier::clear();
        std::lock_guard lock(m_mutex);
        m_posted.clear();
    }
    // Runs on the posting thread after each post.
    void setHook(std::function<void(const ui::Message&)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

protected:
    void recorded(const ui::Message& message) override {
        std::function<void(const ui::Message&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({message, std::this_thread::get_id()});
            hook = m_hook;
        }
        if (hook) hook(message);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
    std::function<void(const ui::Message&)> m_hook;
};

class CheckFixture : public ::testing::Test {
protected:
    CheckFixture() : events(settings), log(settings, events, [] { return 1000; }) {
        // Defaults come first so that they cannot overwrite the short time-outs and switches set
        // below.
        settings.applyDefaults();
        settings.checkTimeout = 2;
        settings.chainTimeout = 2;
        settings.logChecks = 1;
        settings.logErrors = 1;
        settings.publicLocalAddresses = std::vector<std::string>{};
        setSwitches(1, 1, 1, 1, 1, 1);
        countries.load(std::string(ORQ_SOURCE_RESOURCES) + "/countries");
    }
    void setSwitches(int http, int https, int socks4, int socks4a, int socks5, int socks5auth) {
        settings.checkHttp = uint8_t(http);
        settings.checkHttps = uint8_t(https);
        settings.checkSocks4 = uint8_t(socks4);
        settings.checkSocks4a = uint8_t(socks4a);
        settings.checkSocks5 = uint8_t(socks5);
        settings.checkSocks5Auth = uint8_t(socks5auth);
    }
    std::vector<LogEvent> eventsOfType(uint8_t type) const {
        std::vector<LogEvent> out;
        for (const auto& e : events.snapshot()) {
            if (e.type == type) out.push_back(e);
        }
        return out;
    }
    // Each call makes a separate object, so several proxies may share one port and still have
    // their own state.
    static ProxyPtr proxyAt(uint16_t port, const std::string& login = {},
                            const std::string& password = {}) {
        auto p = std::make_shared<Proxy>();
        p->host = "127.0.0.1";
        p->port = port;
        p->login = login;
        p->password = password;
        return p;
    }

    Settings settings;
    CountryTable countries;
    EventLogStore events;
    EventLogFormatter log;
};

}  // namespace orq::test
