// Fuzzes the journal line of an event over arbitrary text from clients and pages: one line,
// no control byte, bounded, and nothing of a URL's user part left before its "@".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/JournalLines.h"

using namespace orq::agent;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string line = JournalLines::oneLine(input);
    // About 4000 characters, a hidden user part and "..." at most over.
    check(line.size() <= 4010);
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        check(b >= 0x20 && b != 0x7f);
    }
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + 1)) {
        const size_t scheme = line.rfind("//", at);
        if (scheme == std::string::npos || scheme + 2 >= at) continue;
        const std::string user = line.substr(scheme + 2, at - scheme - 2);
        if (user.find_first_of("/ ;?#") == std::string::npos) check(user.rfind("***", 0) == 0);
    }
    return 0;
}
