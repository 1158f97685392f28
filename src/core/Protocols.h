#pragma once
// The six client protocols the local server speaks and every fact the program keeps about
// each one, in one table: the engine, the checker, the agent and the pages all read it.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace orq {

class Settings;

// How a proxy of a type is asked to connect onwards to the next link of a chain.
enum class Handshake : uint8_t { None, HttpConnect, Socks4, Socks4a, Socks5, Socks5Auth };

struct ProtocolInfo {
    uint16_t bit;       // type bit of proxies, chains, client protocols and checks
    const char* name;   // "SOCKS5AUTH": type lists, event texts, filter and finder lists
    const char* label;  // "SOCKS5 WITH AUTH": chain editor and checker page check boxes
    size_t trafficRow;  // row of Settings::traffic and Settings::defaultChainRows
    std::atomic<uint8_t> Settings::*serverSwitch;  // "RUN PROXY SERVERS" on the settings page
    const char* serverLabel;                       // that switch's check box
    const char* offText;                           // the request's ERROR while that switch is off
    std::atomic<uint8_t> Settings::*checkFlag;     // "CHECK PROXY TYPE" on the checker page
    Handshake handshake;
};

inline constexpr size_t kProtocolCount = 6;

// HTTP, HTTPS, SOCKS4, SOCKS4A, SOCKS5, SOCKS5AUTH: the order of the bits, the traffic rows
// and every list the pages show.
const std::array<ProtocolInfo, kProtocolCount>& protocols();

// The row of one type bit; nullptr for any other value (0, CGI, several bits).
const ProtocolInfo* protocolOf(uint32_t bit);

// The bits of every protocol that can pass a connection on to another proxy.
uint16_t onwardTypeBits();
// The bits of all six protocols.
uint16_t allProtocolBits();

}  // namespace orq
