#include "DataFile.h"

#include "MessageSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orq {

ReadResult readWholeFile(const std::string& path, std::string& out, int& errorCode) {
    out.clear();
    errorCode = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        return errno == ENOENT ? ReadResult::Missing : ReadResult::OpenError;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = errno;
            ::close(fd);
            out.clear();
            return ReadResult::OpenError;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, int& errorCode) {
    errorCode = 0;
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    auto fail = [&]() {
        errorCode = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    // Keep the permissions of the file being replaced; a new file is private to the user.
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    if (::fchmod(fd, mode) != 0) return fail();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0) {
        errorCode = errno;
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        errorCode = errno;
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string keepFailedFile(const std::string& path) {
    std::string target = path + ".bad";
    struct stat st {};
    for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) {
        if (n > 9999) return {};
        target = path + ".bad." + std::to_string(n);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) return {};
    return target;
}

void reportFailedLoad(MessageSink& sink, const std::string& text, const std::string& path) {
    std::string message = text;
    const std::string kept = keepFailedFile(path);
    if (!kept.empty()) message += "\nTHE FILE WAS KEPT AS " + kept;
    sink.showMessage("ERROR", message);
}

}  // namespace orq
