#include "fetch/TunnelProxy.h"

#include "core/Records.h"
#include "core/Settings.h"

namespace orq::fetch {

FetchProxy tunnelProxy(const Settings& settings) {
    FetchProxy proxy;
    if (!settings.useProxyTunnel.load()) return proxy;
    proxy.host = settings.tunnelHost.get();
    proxy.port = settings.tunnelPort.load();
    switch (settings.tunnelType.load()) {
        case kTypeSocks4:
            proxy.kind = FetchProxy::Kind::Socks4;
            break;
        case kTypeSocks4a:
            proxy.kind = FetchProxy::Kind::Socks4a;
            break;
        case kTypeSocks5:
            proxy.kind = FetchProxy::Kind::Socks5;
            break;
        case kTypeSocks5Auth:
            proxy.kind = FetchProxy::Kind::Socks5;
            proxy.login = settings.tunnelLogin.get();
            proxy.password = settings.tunnelPassword.get();
            break;
        default:
            // The HTTPS tunnel: CONNECT for every page, as the tunnel's hop handshake did.
            proxy.kind = FetchProxy::Kind::Http;
            proxy.alwaysConnect = true;
            break;
    }
    return proxy;
}

}  // namespace orq::fetch
