#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace orq::platform {

InstanceLock::~InstanceLock() {
    release();
}

std::string InstanceLock::lockFilePath(const std::string& directory) {
    return directory + "/orvandelquistram.lock";
}

InstanceLock::Result InstanceLock::acquire(const std::string& directory, std::string_view program) {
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
    // The holder's process id and program, for whoever looks at the file: a desktop program
    // started beside the headless agent offers to end it.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (!program.empty()) pid.append(program).append("\n");
    if (::ftruncate(fd, 0) == 0) {
        ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)ignored;
    }
    m_fd = fd;
    return Result::Acquired;
}

InstanceLock::Holder InstanceLock::holder(const std::string& directory) {
    Holder h;
    std::ifstream in(lockFilePath(directory));
    std::string pid;
    if (!std::getline(in, pid)) return h;
    char* end = nullptr;
    const long value = std::strtol(pid.c_str(), &end, 10);
    if (end == pid.c_str() || *end != '\0' || value <= 0 || value > 0x3fffffff) return h;
    h.pid = static_cast<pid_t>(value);
    std::getline(in, h.program);
    return h;
}

bool InstanceLock::isRunningProgram(pid_t pid, std::string_view program) {
    if (pid <= 0 || program.empty()) return false;
    std::error_code ec;
    // Readable for this user's own processes only.
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec)
            .filename()
            .string();
    // An executable replaced by an upgrade while it runs reads "NAME (deleted)".
    return !ec && (exe == program || exe == std::string(program) + " (deleted)");
}

void InstanceLock::release() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace orq::platform
