#pragma once
// How the web update downloads a page: through libcurl (fetch/WebFetch.h), directly or
// through the proxy tunnel of the settings ("USE PROXY TUNNEL FOR CHECKING AND UPDATING",
// which may be a chain's own port). The interface lets the update be cancelled from another
// thread at any point of a download, and tests put a download of their own in.

#include <functional>
#include <memory>
#include <string>

#include "fetch/WebFetch.h"

namespace orq {

class Settings;

class PageDownload {
public:
    virtual ~PageDownload() = default;
    // Downloads the page; `connected` is called once the connection stands, before the
    // request is sent.
    virtual fetch::FetchResult run(const std::function<void()>& connected) = 0;
    // May be called from any thread: the download in progress gives up.
    virtual void cancel() = 0;
};

class PageConnector {
public:
    virtual ~PageConnector() = default;
    virtual std::unique_ptr<PageDownload> create(const std::string& url) = 0;
};

// The finder's request: its Accept, User-Agent and Pragma lines; every wait bounded by the
// chain time-out; HTTPS checked against the system's trust store and the CA file of
// options.ini.
class WebPageConnector : public PageConnector {
public:
    explicit WebPageConnector(const Settings& settings) : m_settings(settings) {}
    std::unique_ptr<PageDownload> create(const std::string& url) override;

private:
    const Settings& m_settings;
};

}  // namespace orq
