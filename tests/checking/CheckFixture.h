#pragma once
// What every checker test needs: settings with short time-outs, the shipped country tables,
// an event log, and a notifier that records what the checker threads post.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/CountryTable.h"
#include "core/EventLogFormatter.h"
#include "core/EventLogStore.h"
#include "core/Messages.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"

namespace orq::test {

struct Posted {
    uint32_t command;
    intptr_t param;
    std::thread::id thread;
    ProxyPtr proxy;  // the record of a proxy check report
};

class RecordingNotifier : public UiNotifier {
public:
    void post(uint32_t command, intptr_t param) override {
        std::function<void(uint32_t, intptr_t)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({command, param, std::this_thread::get_id(), nullptr});
            hook = m_hook;
        }
        if (hook) hook(command, param);
    }
    intptr_t send(uint32_t command, intptr_t param) override {
        post(command, param);
        return 0;
    }
    // Check reports are recorded under the numbers of the page's window messages, with the
    // record's address as parameter.
    void proxyCheckReport(ProxyCheckReport report) override {
        const uint32_t command = report.step == ProxyCheckReport::Step::Started
                                     ? kMsgProxyCheckStarted
                                     : kMsgProxyCheckFinished;
        const intptr_t param = reinterpret_cast<intptr_t>(report.proxy.get());
        std::function<void(uint32_t, intptr_t)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back({command, param, std::this_thread::get_id(), report.proxy});
            hook = m_hook;
        }
        if (hook) hook(command, param);
    }
    std::vector<Posted> posted() const {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    size_t count(uint32_t command) const {
        size_t n = 0;
        for (const auto& p : posted()) n += p.command == command;
        return n;
    }
    // Runs on the posting thread after each post.
    void setHook(std::function<void(uint32_t, intptr_t)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Posted> m_posted;
    std::function<void(uint32_t, intptr_t)> m_hook;
};

class CheckFixture : public ::testing::Test {
protected:
    CheckFixture() : events(settings), log(settings, events, [] { return 1000; }) {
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
