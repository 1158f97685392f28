// Feeds arbitrary bytes to the logs.dat reader. Whatever loads must save, and the saved file
// must load back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/EventLogStore.h"
#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orq::Settings settings;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orq::EventLogStore store(settings);
    if (!store.loadFromBytes(bytes)) return 0;
    std::string first = store.saveToBytes();
    orq::EventLogStore again(settings);
    if (!again.loadFromBytes(first) || again.saveToBytes() != first) std::abort();
    store.trimTo(1);
    store.removeByType(bytes.empty() ? 1 : static_cast<unsigned char>(bytes.back()) % 7);
    return 0;
}
