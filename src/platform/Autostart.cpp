#include "Autostart.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "DataDir.h"

namespace orq::platform {

XdgAutostart::XdgAutostart(std::string entryPath, std::string executable)
    : m_entryPath(entryPath.empty() ? defaultEntryPath() : std::move(entryPath)),
      m_executable(executable.empty() ? currentExecutable() : std::move(executable)) {}

std::string XdgAutostart::defaultEntryPath() {
    return configHome() + "/autostart/orvandelquistram.desktop";
}

std::string XdgAutostart::currentExecutable() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string desktopExecValue(const std::string& path) {
    if (path.empty()) return {};
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '\n' || c == '\r' || c == '\0') return {};
        // Inside a quoted argument these four need a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // Then the rules of every string value: "%" starts a field code and "\" an escape.
    std::string value;
    for (char c : quoted) {
        if (c == '%')
            value += "%%";
        else if (c == '\\')
            value += "\\\\";
        else
            value += c;
    }
    return value;
}

bool XdgAutostart::set(bool enabled) {
    if (!enabled) return ::unlink(m_entryPath.c_str()) == 0 || errno == ENOENT;
    std::string exec = desktopExecValue(m_executable);
    if (exec.empty()) return false;
    std::string dir = m_entryPath.substr(0, m_entryPath.rfind('/'));
    if (!dir.empty() && !ensureWritableDirectory(dir)) return false;
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Orvandelquistram\n"
        "Comment=Proxy agent\n"
        "Exec=" +
        exec +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::string tmp = m_entryPath + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "we");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), m_entryPath.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace orq::platform
