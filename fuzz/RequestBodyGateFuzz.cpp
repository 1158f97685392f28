// Fuzzes the end of a request's body over arbitrary heads and bodies cut into arbitrary
// pieces: it never admits more than it was given, and once it has ended it admits nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/RequestBodyGate.h"

using namespace orq::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = input.find("\r\n\r\n");
    const size_t headEnd = split == std::string_view::npos ? input.size() / 2 : split + 4;
    RequestBodyGate gate(input.substr(0, headEnd));
    std::string_view body = input.substr(headEnd);
    const size_t piece = data[0] % 32 + 1;
    while (!body.empty()) {
        const std::string_view part = body.substr(0, piece);
        const bool ended = gate.ended();
        const size_t admitted = gate.admit(part);
        if (admitted > part.size() || (ended && admitted != 0)) std::abort();
        body.remove_prefix(part.size());
    }
    return 0;
}
