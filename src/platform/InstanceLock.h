#pragma once
// One running program per data directory: an exclusive lock on a file in that directory,
// held for the life of this object. The kernel drops the lock when the process ends, so a
// crash never leaves a stale lock behind.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace orq::platform {

class InstanceLock {
public:
    enum class Result { Acquired, AlreadyRunning, Error };
    // The names the programs write into the lock file beside their process id.
    static constexpr std::string_view kHeadlessAgent = "orvandelquistram-agent";
    static constexpr std::string_view kDesktopProgram = "orvandelquistram";

    // Who holds the lock, as the lock file says: the holder's process id (0 when the file
    // does not say) and program name.
    struct Holder {
        pid_t pid = 0;
        std::string program;
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on "<directory>/orvandelquistram.lock" without waiting and writes this
    // process's id and `program` into the file. AlreadyRunning: another instance (process or
    // object) holds it. Error: the lock file cannot be opened (errorCode holds errno).
    Result acquire(const std::string& directory, std::string_view program = {});
    // What the lock file of the directory says about its holder.
    static Holder holder(const std::string& directory);
    // True when `pid` is a running process of this user whose executable is `program` (a
    // lock file's word is checked before a signal is sent to it).
    static bool isRunningProgram(pid_t pid, std::string_view program);
    void release();

    bool held() const { return m_fd >= 0; }
    int errorCode() const { return m_error; }
    static std::string lockFilePath(const std::string& directory);

private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace orq::platform
