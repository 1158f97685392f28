#include "DataDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orq::platform {

namespace {

std::string homeDirectory() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

}  // namespace

std::string dataDirectory() {
    if (const char* h = std::getenv("ORVANDELQUISTRAM_HOME"); h && *h) return h;
    return envOr("XDG_DATA_HOME", homeDirectory() + "/.local/share") + "/orvandelquistram";
}

std::string configHome() { return envOr("XDG_CONFIG_HOME", homeDirectory() + "/.config"); }

bool ensureWritableDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec)) return false;
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace orq::platform
