// Feeds arbitrary bytes to the settings.dat reader. Whatever loads must save; the saved file
// must load back to the same values, passwords included (sealed with a key of the fuzzer's
// own), and save again to the very same bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Settings.h"
#include "platform/SecretBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        // A key of its own in a fresh folder: passwords are really sealed and opened again,
        // and the user's key is never touched.
        char dir[] = "/tmp/orq-settings-fuzz-XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        orq::platform::setSecretKeyPath(std::string(dir) + "/secret.key");
        return true;
    }();
    (void)init;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orq::Settings settings;
    if (!settings.loadFromBytes(bytes)) return 0;
    const std::string first = settings.saveToBytes();
    orq::Settings again;
    if (!again.loadFromBytes(first)) std::abort();
    // Passwords held as plain text in the input were sealed by the first save and open again.
    if (again.tunnelPassword.get() != settings.tunnelPassword.get() ||
        again.checkerPassword.get() != settings.checkerPassword.get() ||
        again.sourcePasswords.get() != settings.sourcePasswords.get())
        std::abort();
    if (again.saveToBytes() != first) std::abort();
    return 0;
}
