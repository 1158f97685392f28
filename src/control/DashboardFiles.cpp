#include "control/DashboardFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orq::control {

namespace fs = std::filesystem;

namespace {

// The shipped files are small; a larger one is no file of ours.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

const char* typeOf(std::string_view extension) {
    if (extension == "html") return "text/html; charset=utf-8";
    if (extension == "js") return "text/javascript; charset=utf-8";
    if (extension == "css") return "text/css; charset=utf-8";
    if (extension == "svg") return "image/svg+xml";
    return nullptr;
}

// Letters, digits, '-' and '_', one dot before the extension: no folder, no hidden file.
bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            ++dots;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return dots == 1 && name.back() != '.';
}

}  // namespace

std::string shippedDashboardDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed =
            exe.parent_path() / ".." / "share" / "orvandelquistram" / "dashboard";
        if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    }
    return std::string(ORQ_SOURCE_RESOURCES) + "/dashboard";
}

std::optional<DashboardFile> dashboardFile(const std::string& dir, std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string_view name = path.substr(1);
    if (name.empty()) name = "index.html";
    if (!plainName(name)) return std::nullopt;
    const char* type = typeOf(name.substr(name.find('.') + 1));
    if (!type) return std::nullopt;
    const fs::path file = fs::path(dir) / std::string(name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxFileBytes || ec)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream body;
    body << in.rdbuf();
    return DashboardFile{body.str(), type};
}

const std::vector<std::pair<std::string, std::string>>& dashboardHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    return headers;
}

}  // namespace orq::control
