#pragma once
// One running program per data directory: an exclusive lock on a file in that directory,
// held for the life of this object. The kernel drops the lock when the process ends, so a
// crash never leaves a stale lock behind.

#include <string>

namespace orq::platform {

class InstanceLock {
public:
    enum class Result { Acquired, AlreadyRunning, Error };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on "<directory>/orvandelquistram.lock" without waiting.
    // AlreadyRunning: another instance (process or object) holds it. Error: the lock file
    // cannot be opened (errorCode holds errno).
    Result acquire(const std::string& directory);
    void release();

    bool held() const { return m_fd >= 0; }
    int errorCode() const { return m_error; }
    static std::string lockFilePath(const std::string& directory);

private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace orq::platform
