#pragma once
// The headless agent as a service: holds the data directory, runs an AgentCore from its main
// loop, writes what happens to the journal (JournalLines), tries a busy listen port again
// every few seconds, reloads the data files on SIGHUP and saves everything on SIGINT or
// SIGTERM. The agent's main() is this and its command line.

#include <functional>
#include <memory>
#include <string>

namespace orq {
class MessageSink;
class UiNotifier;
}  // namespace orq

namespace orq::agent {

// options.ini: "agent_event_lines=0" leaves the event lines out of the journal.
inline constexpr char kOptionAgentEventLines[] = "agent_event_lines";
// How often a busy listen port is tried again.
inline constexpr int kListenRetrySeconds = 5;

class AgentCore;

// Served beside a session's main loop (the control API): made over the session's core once it
// has started, its descriptor polled with the loop's, stopped before the core shuts down.
class SessionService {
public:
    virtual ~SessionService() = default;
    // Readable while work waits for the main loop.
    virtual int wakeFd() const = 0;
    // On the main loop: that work.
    virtual void runPending() = 0;
    virtual void stop() = 0;
};

struct HeadlessOptions {
    // --quiet: no event lines, whatever options.ini says.
    bool quiet = false;
    std::string version;
    // Makes each session's service (none when empty); requestStop ends the agent as SIGTERM
    // does, messages is where the service tells what it cannot do.
    std::function<std::unique_ptr<SessionService>(
        AgentCore& core, UiNotifier& ui, MessageSink& messages, std::function<void()> requestStop)>
        service;
};

// Runs until a signal ends it. The exit status: 0 when every data file was saved at the end;
// 1 when the agent cannot serve at all (the data directory cannot be used or another program
// holds it, the listen port cannot be opened for a reason that does not pass, or it ended
// while still waiting for a busy listen port it never served) or a data file could not be
// written.
int runHeadlessAgent(const HeadlessOptions& options);

}  // namespace orq::agent
