#pragma once
// The headless agent as a service: holds the data directory, runs an AgentCore from its main
// loop, writes what happens to the journal (JournalLines), tries a busy listen port again
// every few seconds, reloads the data files on SIGHUP and saves everything on SIGINT or
// SIGTERM. The agent's main() is this and its command line.

#include <string>

namespace orq::agent {

// options.ini: "agent_event_lines=0" leaves the event lines out of the journal.
inline constexpr char kOptionAgentEventLines[] = "agent_event_lines";
// How often a busy listen port is tried again.
inline constexpr int kListenRetrySeconds = 5;

struct HeadlessOptions {
    // --quiet: no event lines, whatever options.ini says.
    bool quiet = false;
    std::string version;
};

// Runs until a signal ends it. The exit status: 0 when every data file was saved at the end;
// 1 when the agent cannot serve at all (the data directory cannot be used or another program
// holds it, the listen port cannot be opened for a reason that does not pass, or it ended
// while still waiting for a busy listen port it never served) or a data file could not be
// written.
int runHeadlessAgent(const HeadlessOptions& options);

}  // namespace orq::agent
