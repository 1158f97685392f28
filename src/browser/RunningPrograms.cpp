#include "browser/RunningPrograms.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "core/DataFile.h"

namespace orq::browser {

namespace {

bool parsePid(const char* name, pid_t& pid) {
    if (!*name) return false;
    long v = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        if (v > INT_MAX) return false;
    }
    pid = static_cast<pid_t>(v);
    return v > 0;
}

std::string readText(const std::string& path) {
    std::string text;
    int error = 0;
    if (readWholeFile(path, text, error) != ReadResult::Ok) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string readLink(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string target(buf, static_cast<size_t>(n));
    // A replaced or deleted executable still names the program.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

// The state letter of /proc/<pid>/stat: the field after the parenthesised name.
char processState(const std::string& procRoot, pid_t pid) {
    std::string stat = readText(procRoot + "/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

}  // namespace

std::vector<RunningProgram> listRunningPrograms(const std::string& procRoot) {
    std::vector<pid_t> pids;
    if (DIR* dir = ::opendir(procRoot.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            pid_t pid;
            if (parsePid(e->d_name, pid)) pids.push_back(pid);
        }
        ::closedir(dir);
    }
    std::sort(pids.begin(), pids.end());

    const uid_t me = ::getuid();
    std::vector<RunningProgram> programs;
    for (pid_t pid : pids) {
        std::string base = procRoot + "/" + std::to_string(pid);
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        RunningProgram p;
        p.pid = pid;
        p.title = readText(base + "/comm");
        if (p.title.empty() || p.title == "Program Manager") continue;
        bool seen = std::any_of(programs.begin(), programs.end(),
                                [&](const RunningProgram& q) { return q.title == p.title; });
        if (seen) continue;
        p.executable = readLink(base + "/exe");
        if (p.executable.empty()) continue;
        programs.push_back(std::move(p));
    }
    return programs;
}

int findRunningProgram(const std::vector<RunningProgram>& programs,
                       std::string_view executableText) {
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string_view exe = programs[i].executable;
        size_t slash = exe.rfind('/');
        std::string_view file = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
        if (file.find(executableText) != std::string_view::npos) return static_cast<int>(i);
    }
    return -1;
}

bool isProcessAlive(const std::string& procRoot, pid_t pid) {
    char state = processState(procRoot, pid);
    return state != 0 && state != 'Z' && state != 'X';
}

void closeRunningProgram(const std::string& procRoot, pid_t pid, std::chrono::milliseconds wait) {
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // A browser saves its preferences while it exits: wait for it to be gone, at most the
    // given time, so its last save cannot overwrite what is written next.
    while (std::chrono::steady_clock::now() < deadline && isProcessAlive(procRoot, pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace orq::browser
