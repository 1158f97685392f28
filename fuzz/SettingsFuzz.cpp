// Feeds arbitrary bytes to the settings.dat reader. Whatever loads must save, and the saved
// file must load back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Settings.h"
#include "platform/SecretBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        // A key that cannot exist: sealed passwords stay unopened, nothing is written to disk.
        orq::platform::setSecretKeyPath("/proc/orq-fuzz-no-key/secret.key");
        return true;
    }();
    (void)init;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orq::CSettings settings;
    if (!settings.loadFromBytes(bytes)) return 0;
    std::string first = settings.saveToBytes();
    orq::CSettings again;
    if (!again.loadFromBytes(first)) std::abort();
    std::string second = again.saveToBytes();
    orq::CSettings third;
    if (!third.loadFromBytes(second) || third.saveToBytes() != second) std::abort();
    return 0;
}
