#include "checking/GeoIpCountry.h"

#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace orq::checking {

namespace {

constexpr uint32_t kCountryBegin = 16776960;
constexpr size_t kRecordLength = 3;
constexpr size_t kStructureInfoMaxSize = 20;

// The legacy database's country order.
constexpr std::string_view kCodes[] = {
    "--", "AP", "EU", "AD", "AE", "AF", "AG", "AI", "AL", "AM", "CW", "AO", "AQ", "AR", "AS", "AT",
    "AU", "AW", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BM", "BN", "BO", "BR",
    "BS", "BT", "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM",
    "CN", "CO", "CR", "CU", "CV", "CX", "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE",
    "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FM", "FO", "FR", "SX", "GA", "GB", "GD", "GE",
    "GF", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM",
    "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IN", "IO", "IQ", "IR", "IS", "IT", "JM", "JO", "JP",
    "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LB", "LC", "LI", "LK",
    "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "MG", "MH", "MK", "ML", "MM", "MN", "MO",
    "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE", "NF", "NG",
    "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM",
    "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RU", "RW", "SA", "SB", "SC", "SD", "SE",
    "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "ST", "SV", "SY", "SZ", "TC", "TD",
    "TF", "TG", "TH", "TJ", "TK", "TM", "TN", "TO", "TL", "TR", "TT", "TV", "TW", "TZ", "UA", "UG",
    "UM", "US", "UY", "UZ", "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WF", "WS", "YE", "YT", "RS",
    "ZA", "ZM", "ME", "ZW", "A1", "A2", "O1", "AX", "GG", "IM", "JE", "BL", "MF", "BQ", "SS", "O1"};

}  // namespace

std::string_view geoIpIndexToCode2(uint32_t index) {
    if (index >= std::size(kCodes)) return {};
    const std::string_view code = kCodes[index];
    if (code == "--" || code == "AP" || code == "EU" || code == "A1" || code == "A2" ||
        code == "O1") {
        return {};
    }
    return code;
}

bool GeoIpCountry::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_path = path;
    return loadFromBytes(std::move(bytes));
}

std::string GeoIpCountry::countryCode2(std::string_view address) const {
    char text[INET_ADDRSTRLEN];
    in_addr a{};
    if (address.size() >= sizeof text) return {};
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';
    if (inet_pton(AF_INET, text, &a) != 1) return {};
    return countryCode2(ntohl(a.s_addr));
}

bool GeoIpCountry::loadFromBytes(std::string bytes) {
    m_data.clear();
    m_segments = 0;
    // The structure info sits near the end: three 0xFF bytes, then the database type.
    uint8_t type = 1;  // a file without structure info is a country database
    for (size_t i = 0; i < kStructureInfoMaxSize && i + 4 <= bytes.size(); ++i) {
        const size_t at = bytes.size() - 3 - i;
        if (static_cast<uint8_t>(bytes[at]) == 0xFF &&
            static_cast<uint8_t>(bytes[at + 1]) == 0xFF &&
            static_cast<uint8_t>(bytes[at + 2]) == 0xFF) {
            if (at + 3 >= bytes.size()) continue;
            type = static_cast<uint8_t>(bytes[at + 3]);
            if (type >= 106) type = static_cast<uint8_t>(type - 105);
            break;
        }
    }
    if (type != 1 || bytes.size() < 2 * kRecordLength) return false;  // country edition only
    m_data = std::move(bytes);
    m_segments = kCountryBegin;
    return true;
}

std::string GeoIpCountry::countryCode2(uint32_t address) const {
    if (m_segments == 0) return {};
    uint32_t offset = 0;
    for (int depth = 31; depth >= 0; --depth) {
        const size_t at = static_cast<size_t>(offset) * 2 * kRecordLength +
                          (((address >> depth) & 1) ? kRecordLength : 0);
        if (at + kRecordLength > m_data.size()) return {};
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.data() + at);
        const uint32_t x = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        if (x >= m_segments) return std::string(geoIpIndexToCode2(x - m_segments));
        offset = x;
    }
    return {};
}

}  // namespace orq::checking
