// Feeds arbitrary bytes to what the checkers read from outside: a GeoIP country database
// (loaded and searched for addresses taken from the input) and a checker script reply
// (judged, classified and searched for its country code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "checking/CheckerScript.h"
#include "checking/GeoIpCountry.h"
#include "core/CountryTable.h"
#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    orq::checking::GeoIpCountry geoip;
    if (geoip.loadFromBytes(bytes)) {
        for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
            uint32_t address;
            std::memcpy(&address, data + i, 4);
            const std::string code = geoip.countryCode2(address);
            if (!code.empty() && code.size() != 2) std::abort();
        }
    }

    static orq::Settings settings;
    const std::string_view reply(bytes);
    orq::checking::isCheckerReply(reply);
    const uint8_t anonymity = orq::checking::classifyAnonymity(reply, settings);
    if (anonymity != 1 && anonymity != 2 && anonymity != 4) std::abort();
    // The code is the trimmed rest of the line after the first " COUNTRY==", inside the reply.
    const std::string_view code = orq::countryCodeFromReply(reply);
    const size_t marker = reply.find(" COUNTRY==");
    if (marker == std::string_view::npos) {
        if (!code.empty()) std::abort();
    } else if (!code.empty()) {
        const size_t at = static_cast<size_t>(code.data() - reply.data());
        const size_t lineEnd = reply.find('\n', marker + 10);
        if (code.data() < reply.data() || at < marker + 10 || at + code.size() > reply.size())
            std::abort();
        if (lineEnd != std::string_view::npos && at + code.size() > lineEnd) std::abort();
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        if (space(code.front()) || space(code.back())) std::abort();
    }
    return 0;
}
