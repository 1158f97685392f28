// Feeds arbitrary bytes to the chains.dat reader. Whatever loads must save, and the saved
// file must load back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ChainStore.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<orq::ChainPtr> first;
    if (orq::parseChainsFile(bytes, first) == orq::ChainFileStatus::WrongHeader) return 0;
    std::string saved = orq::serializeChainsFile(first);
    std::vector<orq::ChainPtr> second;
    check(orq::parseChainsFile(saved, second) == orq::ChainFileStatus::Ok);
    check(second.size() == first.size());
    check(orq::serializeChainsFile(second) == saved);
    return 0;
}
