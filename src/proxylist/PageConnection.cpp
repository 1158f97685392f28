#include "proxylist/PageConnection.h"

#include <algorithm>

#include "core/Records.h"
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

fetch::FetchProxy tunnelProxy(const Settings& settings) {
    fetch::FetchProxy proxy;
    if (!settings.useProxyTunnel.load()) return proxy;
    proxy.host = settings.tunnelHost.get();
    proxy.port = settings.tunnelPort.load();
    switch (settings.tunnelType.load()) {
        case kTypeSocks4:
            proxy.kind = fetch::FetchProxy::Kind::Socks4;
            break;
        case kTypeSocks4a:
            proxy.kind = fetch::FetchProxy::Kind::Socks4a;
            break;
        case kTypeSocks5:
            proxy.kind = fetch::FetchProxy::Kind::Socks5;
            break;
        case kTypeSocks5Auth:
            proxy.kind = fetch::FetchProxy::Kind::Socks5;
            proxy.login = settings.tunnelLogin.get();
            proxy.password = settings.tunnelPassword.get();
            break;
        default:
            // The HTTPS tunnel: CONNECT for every page, as the tunnel's hop handshake did.
            proxy.kind = fetch::FetchProxy::Kind::Http;
            proxy.alwaysConnect = true;
            break;
    }
    return proxy;
}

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
    request.proxy = tunnelProxy(m_settings);
    return std::make_unique<WebPageDownload>(std::move(request));
}

}  // namespace orq
