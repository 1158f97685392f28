#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "BrowserTestSupport.h"
#include "browser/BrowserConfigurator.h"
#include "browser/RunningPrograms.h"
#include "browser/SystemProxy.h"

extern char** environ;

using namespace orq::browser;
using namespace orq::browser::test;

namespace {

// One process of a /proc look-alike.
void fakeProcess(const fs::path& proc, pid_t pid, const std::string& comm, const std::string& exe) {
    fs::path dir = proc / std::to_string(pid);
    writeText(dir / "comm", comm + "\n");
    writeText(dir / "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0");
    if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
}

class NoSystemProxy : public SystemProxy {
public:
    bool set(std::string_view, uint32_t, ProxyMode) override { return false; }
    bool remove() override { return false; }
};

// A copy of sleep named like the browser, started by the test and always ended by it.
class DummyBrowser {
public:
    explicit DummyBrowser(const fs::path& dir) {
        fs::path exe = dir / "firefox";
        fs::copy_file("/bin/sleep", exe);
        fs::permissions(exe, fs::perms::owner_all);
        std::string path = exe.string();
        char arg0[] = "firefox";
        char arg1[] = "60";
        char* argv[] = {arg0, arg1, nullptr};
        if (::posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) m_pid = 0;
    }
    ~DummyBrowser() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    // Waits (bounded) for the process to end; the signal that ended it, or 0.
    int endingSignal() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = 0;
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // Waits (bounded) until /proc shows the copy running under its own name.
    bool visible() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const RunningProgram& p : listRunningPrograms("/proc"))
                if (p.pid == m_pid && p.title == "firefox") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = 0;
};

}  // namespace

TEST(RunningPrograms, TableRulesAndMatching) {
    TempDir dir;
    fs::path proc = dir.path / "proc";
    fakeProcess(proc, 100, "bash", "/usr/bin/bash");
    fakeProcess(proc, 101, "Program Manager", "/opt/x/firefox");
    fakeProcess(proc, 102, "", "/opt/y/firefox");
    fakeProcess(proc, 103, "FIREFOX", "/OPT/FIREFOX/FIREFOX");
    fakeProcess(proc, 104, "bash", "/usr/lib/firefox/firefox");  // a name already listed
    fakeProcess(proc, 105, "kworker/0:1", "");                   // no executable
    fakeProcess(proc, 1006, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr (deleted)");
    fakeProcess(proc, 107, "tool", "/home/u/firefox-tools/tool");
    writeText(proc / "self" / "comm", "firefox\n");  // not a process folder
    writeText(proc / "uptime", "1 1\n");

    std::vector<RunningProgram> table = listRunningPrograms(proc.string());
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].pid, 100);
    EXPECT_EQ(table[1].pid, 103);
    EXPECT_EQ(table[2].pid, 107);
    EXPECT_EQ(table[3].pid, 1006);  // process-id order, not name order
    EXPECT_EQ(table[3].executable, "/usr/lib/firefox-esr/firefox-esr");

    EXPECT_EQ(findRunningProgram(table, "firefox"), 3);  // capitals never match
    EXPECT_EQ(findRunningProgram(table, "opera"), -1);
    EXPECT_EQ(findRunningProgram(table, "bash"), 0);
    EXPECT_TRUE(listRunningPrograms((dir.path / "none").string()).empty());
}

TEST(RunningPrograms, UserWhoKeepsTheBrowserOpenStopsEverything) {
    TempDir dir;
    fs::path proc = dir.path / "proc";
    fakeProcess(proc, 4242, "firefox", "/usr/lib/firefox/firefox");
    fs::path prefs = dir.path / "home" / "prefs.js";
    writeText(prefs, "user_pref(\"a\", 1);\n");
    RecordingSink sink;
    ScriptedQuestions no(false);
    NoSystemProxy proxy;
    BrowserConfigurator c({(dir.path / "home").string(), proc.string()}, proxy, sink, no);
    c.addFile(kTabFirefox, prefs.string());
    EXPECT_EQ(c.setProxySettings(kTabFirefox, {0}, 8080), ProxyOutcome::Declined);
    EXPECT_EQ(readText(prefs), "user_pref(\"a\", 1);\n");
    EXPECT_TRUE(sink.messages.empty());
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_EQ(no.asked[0],
              (Message{"WARNING",
                       "Firefox IS OPEN. TO SET/REMOVE ORVANDELQUISTRAM SETTINGS IT'S NECESSARY TO "
                       "CLOSE IT.\nDO YOU WANT TO CLOSE Firefox NOW?"}));
    // The Opera tab looks for another program.
    c.addFile(kTabOpera, (dir.path / "home" / "opera6.ini").string());
    EXPECT_EQ(c.removeProxySettings(kTabOpera, {0}), ProxyOutcome::Completed);
    EXPECT_EQ(no.asked.size(), 1u);
}

TEST(RunningPrograms, RunningBrowserIsAskedToEndBeforeItsFileIsWritten) {
    TempDir dir;
    DummyBrowser browser(dir.path);
    ASSERT_GT(browser.pid(), 0);
    ASSERT_TRUE(browser.visible());
    // A /proc that shows the copy alone (its folder is the real one), so a browser the user
    // has open is never seen, let alone closed.
    const fs::path proc = dir.path / "proc";
    fs::create_directories(proc);
    fs::create_directory_symlink("/proc/" + std::to_string(browser.pid()),
                                 proc / std::to_string(browser.pid()));

    fs::path prefs = dir.path / "prefs.js";
    writeText(prefs, "");
    RecordingSink sink;
    ScriptedQuestions yes(true);
    NoSystemProxy proxy;
    BrowserConfigurator c({dir.str(), proc.string()}, proxy, sink, yes);
    c.setCloseWait(std::chrono::seconds(10));  // ends as soon as the process has gone
    c.addFile(kTabFirefox, prefs.string());
    EXPECT_EQ(c.setProxySettings(kTabFirefox, {0}, 8080), ProxyOutcome::Completed);
    EXPECT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(browser.endingSignal(), SIGTERM);
    EXPECT_NE(readText(prefs).find("network.proxy.http_port\",8080"), std::string::npos);
    EXPECT_EQ(sink.messages, (std::vector<Message>{{"ORVANDELQUISTRAM", "COMPLETED."}}));
}
