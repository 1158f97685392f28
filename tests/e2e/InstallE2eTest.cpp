// `cmake --install` into a fresh prefix: every installed file in its standard place, and the
// installed agent starts from there, finds its shipped files under the prefix and serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AgentProcess.h"
#include "E2eHarness.h"

using namespace orq;
using namespace orq::test;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Named after the AppStream id it holds.
constexpr const char* kMetainfo =
    "share/metainfo/com.orvandelquistram.Orvandelquistram.metainfo.xml";

// The files of the desktop program's package: none of them in the agent's.
const char* const kDesktopFiles[] = {
    "bin/orvandelquistram",
    "share/applications",
    "share/metainfo",
    "share/icons",
    "share/orvandelquistram/help",
    "share/man/man1/orvandelquistram.1.gz",
    "share/doc/orvandelquistram",
};

// The shared libraries a program needs, as its dynamic section names them.
std::string neededLibraries(const std::string& program) {
    std::string out;
    runCommand({"readelf", "-d", program}, out);
    std::string needed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (contains(line, "(NEEDED)")) needed += line + "\n";
    return needed;
}

std::string installComponent(const TempDir& prefix, const std::string& component) {
    std::string out;
    runCommand({ORQ_CMAKE_COMMAND, "--install", ORQ_BINARY_DIR, "--prefix", prefix.path(),
                "--component", component},
               out, std::chrono::minutes(3));
    return out;
}

}  // namespace

TEST(InstallE2e, InstalledTreeIsCompleteAndTheAgentStartsFromIt) {
    TempDir prefix;
    std::string out;
    ASSERT_EQ(
        runCommand({ORQ_CMAKE_COMMAND, "--install", ORQ_BINARY_DIR, "--prefix", prefix.path()}, out,
                   std::chrono::minutes(3)),
        0)
        << out;

    std::vector<std::string> files = {
        "bin/orvandelquistram-agent",
        "bin/orvandelquistram-checker",
        "share/orvandelquistram/countries/countries.dat",
        "share/orvandelquistram/countries/country.dat",
        "share/orvandelquistram/checker/check.php",
        "share/orvandelquistram/dashboard/index.html",
        "share/man/man1/orvandelquistram-agent.1.gz",
        "share/man/man1/orvandelquistram-checker.1.gz",
        "lib/systemd/user/orvandelquistram-agent.service",
        "share/doc/orvandelquistram-agent/copyright",
        "share/doc/orvandelquistram-agent/changelog.gz",
    };
#ifdef ORQ_HAVE_DESKTOP_PROGRAM
    for (const char* f :
         {"bin/orvandelquistram", "share/applications/orvandelquistram.desktop", kMetainfo,
          "share/icons/hicolor/scalable/apps/orvandelquistram.svg",
          "share/man/man1/orvandelquistram.1.gz", "share/doc/orvandelquistram/copyright",
          "share/doc/orvandelquistram/changelog.gz",
          "share/orvandelquistram/help/Introduction.html"})
        files.emplace_back(f);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string s = std::to_string(size);
        files.push_back("share/icons/hicolor/" + s + "x" + s + "/apps/orvandelquistram.png");
    }
#endif
    for (const auto& f : files) EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file(f))) << f;

#ifdef ORQ_HAVE_DESKTOP_PROGRAM
    // What desktops and software centres read must pass their own checkers.
    EXPECT_EQ(runCommand({"desktop-file-validate",
                          prefix.file("share/applications/orvandelquistram.desktop")},
                         out),
              0)
        << out;
    EXPECT_EQ(runCommand({"appstreamcli", "validate", "--no-net", prefix.file(kMetainfo)}, out), 0)
        << out;
    EXPECT_EQ(runCommand({prefix.file("bin/orvandelquistram"), "--version"}, out), 0);
    EXPECT_EQ(out, "orvandelquistram 1.0\n");
#endif

    const std::string agentBinary = prefix.file("bin/orvandelquistram-agent");
    EXPECT_EQ(runCommand({agentBinary, "--version"}, out), 0);
    EXPECT_EQ(out, "orvandelquistram-agent 1.0\n");
    EXPECT_EQ(runCommand({agentBinary, "--help"}, out), 0);
    EXPECT_TRUE(contains(out, "Usage: orvandelquistram-agent")) << out;
    EXPECT_EQ(runCommand({agentBinary, "--no-such-option"}, out), 2);
    EXPECT_EQ(runCommand({prefix.file("bin/orvandelquistram-checker"), "--help"}, out), 0);
    EXPECT_TRUE(contains(out, "--listen ADDRESS:PORT")) << out;

    // The installed copy of the country table is told apart from the source tree's, so the
    // copy in the data directory shows where the agent took it from.
    const std::string installedCountries =
        prefix.file("share/orvandelquistram/countries/countries.dat");
    std::ofstream(installedCountries, std::ios::app) << "\n";
    const std::string shipped = readFile(installedCountries);

    OriginServer origin;
    origin.setPage("/installed", "served by the installed agent");
    AgentProcess agent;
    agent.process.start({agentBinary},
                        {{"ORVANDELQUISTRAM_HOME", agent.home.path()},
                         {"XDG_CONFIG_HOME", agent.home.file("config")}},
                        agent.home.file("agent.out"));
    ASSERT_TRUE(pollUntil([&] { return !agent.process.running() || portListening(agent.port); }))
        << agent.output();
    ASSERT_TRUE(agent.process.running()) << agent.output();
    EXPECT_EQ(readFile(agent.home.file("countries.dat")), shipped);

    const int fd = connectLoopback(agent.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET http://127.0.0.1:" + std::to_string(origin.port()) +
                    "/installed HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(contains(readAll(fd), "served by the installed agent"));
    ::close(fd);
    EXPECT_EQ(agent.stop(), 0) << agent.output();
    EXPECT_TRUE(std::filesystem::exists(agent.home.file("settings.dat")));
}

// On a server the agent's part alone: the programs without Qt, their user service, man pages
// and shipped files, and nothing of the desktop program's.
TEST(InstallE2e, TheAgentsPartStandsAloneWithoutQt) {
    TempDir prefix;
    const std::string out = installComponent(prefix, "agent");
    for (const char* f :
         {"bin/orvandelquistram-agent", "bin/orvandelquistram-checker",
          "lib/systemd/user/orvandelquistram-agent.service",
          "share/orvandelquistram/countries/countries.dat",
          "share/orvandelquistram/dashboard/app.js", "share/man/man1/orvandelquistram-agent.1.gz",
          "share/doc/orvandelquistram-agent/copyright"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file(f))) << f << "\n" << out;
    for (const char* f : kDesktopFiles) EXPECT_FALSE(std::filesystem::exists(prefix.file(f))) << f;
    // Every program the part holds (the command-line client too, once it is built).
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.file("bin"))) {
        ++programs;
        const std::string needed = neededLibraries(entry.path().string());
        EXPECT_TRUE(contains(needed, "libc.so")) << entry.path() << "\n" << needed;
        EXPECT_FALSE(contains(needed, "Qt")) << entry.path() << "\n" << needed;
    }
    EXPECT_GE(programs, 2u);
    // The user service starts the installed agent and reloads it with SIGHUP.
    const std::string unit =
        readFile(prefix.file("lib/systemd/user/orvandelquistram-agent.service"));
    EXPECT_TRUE(contains(unit, "/bin/orvandelquistram-agent\n")) << unit;
    EXPECT_TRUE(contains(unit, "ExecReload=/bin/kill -HUP $MAINPID")) << unit;
    EXPECT_TRUE(contains(unit, "WantedBy=default.target")) << unit;
}

#ifdef ORQ_HAVE_DESKTOP_PROGRAM
TEST(InstallE2e, TheDesktopPartHoldsTheDesktopProgram) {
    TempDir prefix;
    const std::string out = installComponent(prefix, "desktop");
    for (const char* f :
         {"bin/orvandelquistram", kMetainfo, "share/applications/orvandelquistram.desktop",
          "share/orvandelquistram/help/Introduction.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.file(f))) << f << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(prefix.file("bin/orvandelquistram-agent")));
    EXPECT_TRUE(contains(neededLibraries(prefix.file("bin/orvandelquistram")), "libQt6Widgets"));
}
#endif

// The unit as systemd reads it: no line it would ignore or refuse.
TEST(InstallE2e, TheUserServiceIsAUnitSystemdAccepts) {
    std::string out;
    if (runCommand({"systemd-analyze", "--version"}, out) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir dir;
    // Pointed at the built agent, as the installed unit points at the installed one.
    std::string unit =
        readFile(std::string(ORQ_BINARY_DIR) + "/apps/orvandelquistram-agent.service");
    const size_t at = unit.find("ExecStart=");
    ASSERT_NE(at, std::string::npos);
    unit.replace(at, unit.find('\n', at) - at, "ExecStart=" ORQ_AGENT_BINARY);
    std::ofstream(dir.file("orvandelquistram-agent.service")) << unit;
    EXPECT_EQ(runCommand({"systemd-analyze", "verify", "--man=no",
                          dir.file("orvandelquistram-agent.service")},
                         out),
              0);
    EXPECT_EQ(out, "");
}

// The Debian packages themselves (as scripts/package makes them, without its hardening flags):
// the agent's needs nothing of Qt, the desktop program's needs the agent's of the same
// version, and no file is in both.
TEST(InstallE2e, TwoDebianPackagesSplitTheFiles) {
    std::string out;
    if (runCommand({"dpkg-shlibdeps", "--version"}, out) != 0)
        GTEST_SKIP() << "dpkg-dev is not installed";
    TempDir dir;
    ASSERT_EQ(runCommand({"cpack", "--config", std::string(ORQ_BINARY_DIR) + "/CPackConfig.cmake",
                          "-B", dir.path()},
                         out, std::chrono::minutes(5)),
              0)
        << out;
    const std::string agentDeb = dir.file("orvandelquistram-agent_1.0_amd64.deb");
    ASSERT_TRUE(std::filesystem::exists(agentDeb)) << out;
    std::string depends;
    ASSERT_EQ(runCommand({"dpkg-deb", "-f", agentDeb, "Depends"}, depends), 0);
    EXPECT_TRUE(contains(depends, "libc6")) << depends;
    EXPECT_FALSE(contains(depends, "qt")) << depends;
    std::string agentFiles;
    ASSERT_EQ(runCommand({"dpkg-deb", "-c", agentDeb}, agentFiles), 0);
    for (const char* f : {"./usr/bin/orvandelquistram-agent", "./usr/bin/orvandelquistram-checker",
                          "./usr/lib/systemd/user/orvandelquistram-agent.service",
                          "./usr/share/orvandelquistram/dashboard/index.html",
                          "./usr/share/doc/orvandelquistram-agent/copyright"})
        EXPECT_TRUE(contains(agentFiles, std::string(f) + "\n")) << f << "\n" << agentFiles;
    EXPECT_FALSE(contains(agentFiles, "./usr/bin/orvandelquistram\n")) << agentFiles;
#ifdef ORQ_HAVE_DESKTOP_PROGRAM
    const std::string desktopDeb = dir.file("orvandelquistram_1.0_amd64.deb");
    ASSERT_TRUE(std::filesystem::exists(desktopDeb)) << out;
    ASSERT_EQ(runCommand({"dpkg-deb", "-f", desktopDeb, "Depends"}, depends), 0);
    EXPECT_TRUE(contains(depends, "orvandelquistram-agent (= 1.0)")) << depends;
    EXPECT_TRUE(contains(depends, "libqt6widgets6")) << depends;
    std::string desktopFiles;
    ASSERT_EQ(runCommand({"dpkg-deb", "-c", desktopDeb}, desktopFiles), 0);
    // Every file (not folder) of one package is missing from the other.
    std::istringstream lines(desktopFiles);
    for (std::string line; std::getline(lines, line);) {
        const std::string path = line.substr(line.rfind(' ') + 1);
        if (path.empty() || path.back() == '/') continue;
        EXPECT_FALSE(contains(agentFiles, " " + path + "\n")) << path;
    }
    EXPECT_TRUE(contains(desktopFiles, "./usr/bin/orvandelquistram\n")) << desktopFiles;
#endif
}
