#include "checking/TorGeoIpRanges.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "core/DataFile.h"

namespace orq::checking {

namespace {

// Calls onLine(low, high, code) for every "LOW,HIGH,CC" line with a code of two letters.
template <typename OnLine>
void eachRangeLine(std::string_view text, OnLine onLine) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t a = line.find(','), b = line.find(',', a == line.npos ? a : a + 1);
        if (a == std::string_view::npos || b == std::string_view::npos) continue;
        std::string_view code = line.substr(b + 1);
        if (code.size() != 2) continue;
        const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
        if (!letter(code[0]) || !letter(code[1])) continue;  // "??": no country
        onLine(line.substr(0, a), line.substr(a + 1, b - a - 1), code);
    }
}

bool decimalIpv4(std::string_view text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    out = uint32_t(value);
    return true;
}

template <size_t N>
bool parseAddress(int family, std::string_view text, uint8_t (&out)[N]) {
    char buffer[64];
    if (text.empty() || text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return inet_pton(family, buffer, out) == 1;
}

}  // namespace

size_t TorGeoIpRanges::addIpv4Text(std::string_view text) {
    const size_t before = m_v4.size();
    eachRangeLine(text, [&](std::string_view low, std::string_view high, std::string_view code) {
        Range4 r{};
        if (!decimalIpv4(low, r.low) || !decimalIpv4(high, r.high) || r.low > r.high) return;
        r.code[0] = code[0];
        r.code[1] = code[1];
        m_v4.push_back(r);
    });
    sortRanges();
    return m_v4.size() - before;
}

size_t TorGeoIpRanges::addIpv6Text(std::string_view text) {
    const size_t before = m_v6.size();
    eachRangeLine(text, [&](std::string_view low, std::string_view high, std::string_view code) {
        uint8_t lowBytes[16], highBytes[16];
        if (!parseAddress(AF_INET6, low, lowBytes) || !parseAddress(AF_INET6, high, highBytes))
            return;
        Range6 r{};
        std::copy(std::begin(lowBytes), std::end(lowBytes), r.low.begin());
        std::copy(std::begin(highBytes), std::end(highBytes), r.high.begin());
        if (r.high < r.low) return;
        r.code[0] = code[0];
        r.code[1] = code[1];
        m_v6.push_back(r);
    });
    sortRanges();
    return m_v6.size() - before;
}

void TorGeoIpRanges::sortRanges() {
    // The files come sorted; a file of another hand may not.
    if (!std::is_sorted(m_v4.begin(), m_v4.end(), [](auto& a, auto& b) { return a.low < b.low; }))
        std::sort(m_v4.begin(), m_v4.end(), [](auto& a, auto& b) { return a.low < b.low; });
    if (!std::is_sorted(m_v6.begin(), m_v6.end(), [](auto& a, auto& b) { return a.low < b.low; }))
        std::sort(m_v6.begin(), m_v6.end(), [](auto& a, auto& b) { return a.low < b.low; });
}

bool TorGeoIpRanges::load(const std::string& ipv4Path, const std::string& ipv6Path) {
    std::string bytes;
    int error = 0;
    if (readWholeFile(ipv4Path, bytes, error) == ReadResult::Ok) addIpv4Text(bytes);
    bytes.clear();
    if (!ipv6Path.empty() && readWholeFile(ipv6Path, bytes, error) == ReadResult::Ok)
        addIpv6Text(bytes);
    m_description = "tor-geoipdb " + ipv4Path + (ipv6Path.empty() ? "" : " " + ipv6Path);
    return !empty();
}

std::string TorGeoIpRanges::countryCode2(std::string_view address) const {
    uint8_t bytes[16];
    const uint8_t* v4 = nullptr;
    if (parseAddress(AF_INET, address, bytes)) {
        v4 = bytes;
    } else if (!parseAddress(AF_INET6, address, bytes)) {
        return {};
    } else if (std::all_of(bytes, bytes + 10, [](uint8_t b) { return b == 0; }) &&
               bytes[10] == 0xFF && bytes[11] == 0xFF) {
        v4 = bytes + 12;  // ::ffff:a.b.c.d
    }
    if (v4) {
        const uint32_t v =
            uint32_t(v4[0]) << 24 | uint32_t(v4[1]) << 16 | uint32_t(v4[2]) << 8 | v4[3];
        auto it = std::upper_bound(m_v4.begin(), m_v4.end(), v,
                                   [](uint32_t x, const Range4& r) { return x < r.low; });
        if (it == m_v4.begin() || v > std::prev(it)->high) return {};
        return std::string(std::prev(it)->code, 2);
    }
    Ipv6 v;
    std::copy(std::begin(bytes), std::end(bytes), v.begin());
    auto it = std::upper_bound(m_v6.begin(), m_v6.end(), v,
                               [](const Ipv6& x, const Range6& r) { return x < r.low; });
    if (it == m_v6.begin() || std::prev(it)->high < v) return {};
    return std::string(std::prev(it)->code, 2);
}

std::string TorGeoIpRanges::description() const {
    return m_description.empty() ? "tor-geoipdb ranges" : m_description;
}

}  // namespace orq::checking
