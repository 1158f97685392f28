#pragma once
// The user's running programs as /proc shows them, to find a browser that must be closed
// before its settings are written.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orq::browser {

struct RunningProgram {
    std::string title;       // the process name
    std::string executable;  // full path of its executable
    pid_t pid = 0;
};

// The current user's processes below procRoot ("/proc"), in process-id order: one entry per
// distinct name, skipping processes without an executable (kernel threads, zombies) and
// those named "Program Manager" or with an empty name.
std::vector<RunningProgram> listRunningPrograms(const std::string& procRoot);

// Index of the first program whose executable file name contains executableText (exact,
// case-sensitive), or -1.
int findRunningProgram(const std::vector<RunningProgram>& programs,
                       std::string_view executableText);

// Asks the program to end (SIGTERM) and waits until it has gone or the wait is over.
void closeRunningProgram(const std::string& procRoot, pid_t pid, std::chrono::milliseconds wait);

// True while the process exists and is not a zombie.
bool isProcessAlive(const std::string& procRoot, pid_t pid);

}  // namespace orq::browser
