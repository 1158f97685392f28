// Feeds arbitrary bytes to the services.dat reader. Whatever loads must save, and the saved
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
    std::vector<orq::ServicePtr> first;
    if (orq::parseServicesFile(bytes, first) != orq::ServiceFileStatus::Ok) return 0;
    std::string saved = orq::serializeServicesFile(first);
    std::vector<orq::ServicePtr> second;
    check(orq::parseServicesFile(saved, second) == orq::ServiceFileStatus::Ok);
    check(second.size() == first.size());
    check(orq::serializeServicesFile(second) == saved);
    return 0;
}
