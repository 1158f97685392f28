#pragma once
// The program's proxy list store as the import and the proxy finder see it, and the event
// log as their event recorder.

#include "core/EventLogFormatter.h"
#include "proxylist/EventRecorder.h"
#include "proxylist/ProxyBatch.h"

namespace orq {

class ProxyStore;

class StoreProxyList : public ProxyListTarget {
public:
    explicit StoreProxyList(ProxyStore& store) : m_store(store) {}
    void prepare(ProxyBatch& batch) const override;
    size_t append(const std::vector<FoundProxy>& proxies) override;

private:
    ProxyStore& m_store;
};

// UPDATE events through the event formatter (which applies the log settings).
class LogEventRecorder : public EventRecorder {
public:
    explicit LogEventRecorder(EventLogFormatter& formatter) : m_formatter(formatter) {}
    void record(uint8_t type, const std::string& text) override {
        m_formatter.log(type, nullptr, nullptr, nullptr, text);
    }

private:
    EventLogFormatter& m_formatter;
};

}  // namespace orq
