// Fuzzes the browser preference writers over arbitrary file texts: the Firefox prefs.js
// rewrite, the INI writer and the profiles.ini reader. No read outside the text, and setting
// the agent's entries twice gives the same text as setting them once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browser/FirefoxPrefs.h"
#include "browser/IniFile.h"
#include "browser/ProfileFolders.h"

using namespace orq::browser;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool remove = data[0] & 1;
    const uint32_t port = 1 + (data[0] >> 1) * 517u;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view host = remove ? "" : "127.0.0.1";

    // Removing is not repeatable (a second removal takes the next entry of a name), setting is.
    std::string once = rewriteFirefoxPrefs(text, host, port);
    if (!remove) check(rewriteFirefoxPrefs(once, host, port) == once);

    const IniEntries entries = {{"Use HTTP", remove ? "0" : "1"},
                                {"HTTP Server", remove ? "" : "127.0.0.1:" + std::to_string(port)}};
    std::string ini = writeProfileStrings(text, "Proxy", entries);
    check(writeProfileStrings(ini, "Proxy", entries) == ini);

    (void)firefoxProfileFolders(text, "/base");
    return 0;
}
