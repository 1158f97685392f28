#include "control/ControlPaths.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orq::control {

namespace {

std::string envPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return value;
}

std::string reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

std::string controlDirectory() {
    const std::string runtime = envPath("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/orvandelquistram";
    return "/tmp/orvandelquistram-" + std::to_string(::getuid());
}

std::string controlSocketPath() {
    return controlDirectory() + "/control.sock";
}

bool prepareControlDirectory(const std::string& dir, std::string& error) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = reason("cannot make " + dir, errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        error = reason("cannot read " + dir, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is no folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = dir + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        error = reason("cannot restrict " + dir, errno);
        return false;
    }
    return true;
}

std::string controlTokenPath() {
    std::string config = envPath("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = envPath("HOME");
        config = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    return config + "/orvandelquistram/control.token";
}

std::string loadOrCreateToken(const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        unsigned char bytes[32];
        if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
            error = reason("no random bytes", errno);
            return {};
        }
        static const char kHex[] = "0123456789abcdef";
        std::string token;
        for (unsigned char b : bytes) {
            token += kHex[b >> 4];
            token += kHex[b & 15];
        }
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out >= 0) {
            const std::string line = token + "\n";
            const bool written = ::write(out, line.data(), line.size()) == ssize_t(line.size());
            ::close(out);
            if (written) return token;
            ::unlink(path.c_str());
            error = reason("cannot write " + path, errno);
            return {};
        }
        if (errno != EEXIST) {
            error = reason("cannot make " + path, errno);
            return {};
        }
        // Another start made it meanwhile: read that one.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error = reason("cannot read " + path, errno);
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        error = path + " is no file of this user";
        return {};
    }
    // A token others could read guards nothing: it is kept private from now on.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string token(buffer, n > 0 ? size_t(n) : 0);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' '))
        token.pop_back();
    if (token.size() < 16) {
        error = path + " holds no token";
        return {};
    }
    return token;
}

bool sameSecret(const std::string& a, const std::string& b) {
    // Every byte of the longer text is compared, so the time tells nothing of where they part.
    const size_t n = std::max(a.size(), b.size());
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace orq::control
