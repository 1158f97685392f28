#pragma once
// GNOME's own settings store for a test: a private session bus (dbus-daemon --session), on
// which the bus starts dconf-service when GSettings first writes, with its database and
// runtime folders in a temporary home. Set up before anything in the process touches GIO: the
// environment it sets (DBUS_SESSION_BUS_ADDRESS, XDG_CONFIG_HOME, XDG_RUNTIME_DIR,
// GSETTINGS_BACKEND=dconf) is what GIO, the programs the test starts and `gsettings` read.
//
// The bus ends when the test process does, never before: GIO ends a process whose session bus
// goes away (SIGTERM), which would fail a test that has passed.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "E2eHarness.h"

namespace orq::test {

class PrivateDconf {
public:
    PrivateDconf() {
        ::mkdir(m_dir.file("config").c_str(), 0700);
        ::mkdir(runtimeDir().c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "dconf", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string printed = m_dir.file("bus-address");
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int none = ::open("/dev/null", O_RDWR);
            ::dup2(none, 0);
            ::dup2(out, 1);
            ::dup2(none, 2);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0) return;
        m_pid = pid;
        pollUntil(
            [&] {
                const std::string text = readFile(printed);
                if (text.find('\n') == std::string::npos) return false;
                m_address = text.substr(0, text.find('\n'));
                return true;
            },
            20s);
        if (!m_address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
    }
    PrivateDconf(const PrivateDconf&) = delete;
    PrivateDconf& operator=(const PrivateDconf&) = delete;

    bool running() const { return m_pid > 0 && !m_address.empty(); }
    // Where dconf-service keeps the flags that tell readers of a change.
    std::string runtimeDir() const { return m_dir.file("runtime"); }
    // Another runtime folder, as a program started outside the session has.
    std::string otherRuntimeDir() const {
        const std::string other = m_dir.file("other-runtime");
        ::mkdir(other.c_str(), 0700);
        return other;
    }

    // What another program of the desktop reads: `gsettings get SCHEMA KEY`, without the
    // newline ("'manual'", "8080"); empty when gsettings failed.
    static std::string get(const std::string& schema, const std::string& key) {
        std::string out;
        if (runCommand({"gsettings", "get", schema, key}, out, 20s) != 0) return {};
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    static bool set(const std::string& schema, const std::string& key, const std::string& value) {
        std::string out;
        return runCommand({"gsettings", "set", schema, key, value}, out, 20s) == 0;
    }

private:
    TempDir m_dir;
    std::string m_address;
    pid_t m_pid = -1;
};

}  // namespace orq::test
