#include "core/Protocols.h"

#include "core/Records.h"
#include "core/Settings.h"

namespace orq {

namespace {

using S = Settings;

const std::array<ProtocolInfo, kProtocolCount> kProtocols = {{
    {kTypeHttp, "HTTP", "HTTP", kTrafficHttp, &S::runHttpServer, "HTTP PROXY SERVER",
     "HTTP PROXY SERVER IS NOT RUNNING", &S::checkHttp, Handshake::None},
    {kTypeHttps, "HTTPS", "HTTPS", kTrafficHttps, &S::runHttpsServer, "HTTPS PROXY SERVER",
     "HTTPS PROXY SERVER IS NOT RUNNING", &S::checkHttps, Handshake::HttpConnect},
    {kTypeSocks4, "SOCKS4", "SOCKS4", kTrafficSocks4, &S::runSocks4Server, "SOCKS4 PROXY SERVER",
     "SOCKS4 PROXY SERVER IS NOT RUNNING", &S::checkSocks4, Handshake::Socks4},
    {kTypeSocks4a, "SOCKS4A", "SOCKS4A", kTrafficSocks4a, &S::runSocks4aServer,
     "SOCKS4A PROXY SERVER", "SOCKS4A PROXY SERVER IS NOT RUNNING", &S::checkSocks4a,
     Handshake::Socks4a},
    {kTypeSocks5, "SOCKS5", "SOCKS5", kTrafficSocks5, &S::runSocks5Server, "SOCKS5 PROXY SERVER",
     "SOCKS5 PROXY SERVER IS NOT RUNNING", &S::checkSocks5, Handshake::Socks5},
    {kTypeSocks5Auth, "SOCKS5AUTH", "SOCKS5 WITH AUTH", kTrafficSocks5Auth, &S::runSocks5AuthServer,
     "SOCKS5 WITH AUTH PROXY SERVER", "SOCKS5 PROXY SERVER WITH AUTH IS NOT RUNNING",
     &S::checkSocks5Auth, Handshake::Socks5Auth},
}};

}  // namespace

const std::array<ProtocolInfo, kProtocolCount>& protocols() {
    return kProtocols;
}

const ProtocolInfo* protocolOf(uint32_t bit) {
    for (const ProtocolInfo& p : kProtocols)
        if (p.bit == bit) return &p;
    return nullptr;
}

uint16_t onwardTypeBits() {
    uint16_t bits = 0;
    for (const ProtocolInfo& p : kProtocols)
        if (p.handshake != Handshake::None) bits |= p.bit;
    return bits;
}

uint16_t allProtocolBits() {
    uint16_t bits = 0;
    for (const ProtocolInfo& p : kProtocols) bits |= p.bit;
    return bits;
}

}  // namespace orq
