#include "checking/CheckToken.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

namespace orq::checking {

std::string newCheckToken() {
    uint8_t bytes[kCheckTokenLength / 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t r = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    if (got < sizeof bytes) {
        // getrandom has no reason to fail on Linux; a token still has to differ per request.
        std::random_device device;
        for (auto& b : bytes) b = uint8_t(device());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(kCheckTokenLength);
    for (uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool looksLikeCheckToken(std::string_view text) {
    if (text.size() != kCheckTokenLength) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace orq::checking
