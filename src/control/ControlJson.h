#pragma once
// The JSON forms of the records the API lists (proxies, chains, events, sources), and a
// message sink that keeps what a command would have shown in a message box, so the API can
// answer with it.

#include <string>
#include <utility>
#include <vector>

#include "control/ApiSupport.h"
#include "core/MessageSink.h"
#include "core/Records.h"

namespace orq::control {

// withCheckFields false leaves out what a running check may be writing (types, speed,
// anonymity, location).
Json proxyJson(const Proxy& proxy, int locationForm, bool withCheckFields = true);
Json chainJson(const Chain& chain, const std::vector<ProxyPtr>& links, int locationForm,
               bool withCheckFields = true);
Json eventJson(const LogEvent& event);
Json sourceJson(const FinderSource& source, size_t index);

class CollectingSink : public MessageSink {
public:
    void showMessage(const std::string& title, const std::string& text) override {
        m_messages.emplace_back(title, text);
    }
    bool empty() const { return m_messages.empty(); }
    // "TITLE: text" of the first message; the texts alone when the title is only a heading.
    std::string firstText() const;
    Json all() const;

private:
    std::vector<std::pair<std::string, std::string>> m_messages;
};

}  // namespace orq::control
