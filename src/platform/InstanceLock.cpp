#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orq::platform {

InstanceLock::~InstanceLock() {
    release();
}

std::string InstanceLock::lockFilePath(const std::string& directory) {
    return directory + "/orvandelquistram.lock";
}

InstanceLock::Result InstanceLock::acquire(const std::string& directory) {
    if (held()) return Result::Acquired;
    m_error = 0;
    int fd =
        ::open(lockFilePath(directory).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = errno;
        return Result::Error;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_error = errno;
        ::close(fd);
        return m_error == EWOULDBLOCK ? Result::AlreadyRunning : Result::Error;
    }
    // The holder's process id, for whoever looks at the file.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)ignored;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace orq::platform
