#pragma once
// "USE PROXY TUNNEL FOR CHECKING AND UPDATING" as libcurl's proxy: the tunnel's host, port,
// type (HTTPS as CONNECT, SOCKS4, SOCKS4A, SOCKS5, SOCKS5 with its login). The tunnel may be a
// chain's own port, so updates and checks can go through a chain.

#include "fetch/WebFetch.h"

namespace orq {
class Settings;
}

namespace orq::fetch {

// Kind None when the tunnel is not in use.
FetchProxy tunnelProxy(const Settings& settings);

}  // namespace orq::fetch
