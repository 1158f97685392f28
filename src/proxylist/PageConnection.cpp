#include "proxylist/PageConnection.h"

#include <algorithm>

#include "fetch/TunnelProxy.h"
#include "core/Settings.h"

namespace orq {

namespace {

// Redirects a proxy-list site may send (http to https, a moved page) before the page counts
// as not found.
constexpr long kMaxRedirects = 5;

class WebPageDownload : public PageDownload {
public:
    explicit WebPageDownload(fetch::FetchRequest request) : m_request(std::move(request)) {}
    fetch::FetchResult run(const std::function<void()>& connected) override {
        return fetch::fetchPage(m_request, &m_cancel, connected);
    }
    void cancel() override { m_cancel.cancel(); }

private:
    fetch::FetchRequest m_request;
    fetch::FetchCancel m_cancel;
};

}  // namespace

std::unique_ptr<PageDownload> WebPageConnector::create(const std::string& url) {
    fetch::FetchRequest request;
    request.url = url;
    request.headers = {"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
                       "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
                       "Pragma: no-cache"};
    const int timeoutMs = int(std::clamp<uint32_t>(m_settings.chainTimeout.load(), 1, 3600)) * 1000;
    request.connectTimeoutMs = timeoutMs;
    request.stallTimeoutMs = timeoutMs;
    request.maxRedirects = kMaxRedirects;
    request.caFile = m_settings.caFile.get();
    request.proxy = fetch::tunnelProxy(m_settings);
    return std::make_unique<WebPageDownload>(std::move(request));
}

}  // namespace orq
