#pragma once
// What the headless agent tells the journal: one line per event or change of state on
// standard error, each with the priority prefix systemd's journal reads from a service's
// stream ("<3>" error, "<4>" warning, "<5>" notice, "<6>" info). Any thread may post a line;
// the agent's main thread writes them, so a slow or stopped reader never holds up a request.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "core/MessageSink.h"
#include "core/Records.h"

namespace orq::agent {

class JournalLines {
public:
    enum Priority : int { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };
    // Lines waiting beyond this are dropped (and counted in a line of their own).
    static constexpr size_t kMaxQueued = 4096;

    explicit JournalLines(int fd = 2);
    ~JournalLines();
    JournalLines(const JournalLines&) = delete;
    JournalLines& operator=(const JournalLines&) = delete;

    // Any thread. The text becomes one line (see oneLine()).
    void post(Priority priority, std::string_view text);
    // post() and, on the main thread, write at once.
    void write(Priority priority, std::string_view text) {
        post(priority, text);
        flush();
    }
    // Main thread: writes the waiting lines, oldest first.
    void flush();
    // Readable while lines wait; the main loop polls it.
    int wakeFd() const { return m_wakeFd; }

    // The line of an event: its type text and its description, "REQUEST: from: ...; target: ...".
    static std::string eventLine(const LogEvent& event);
    // The priority of an event of this type.
    static Priority eventPriority(uint8_t type);
    // Text from clients and pages made one safe line: line breaks become "; ", other control
    // bytes a space, what comes before the host in a URL ("//user:password@", where
    // passwords and tokens go) is hidden, and a very long
    // text is cut.
    static std::string oneLine(std::string_view text);

private:
    int m_fd;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<std::string> m_queue;
    size_t m_dropped = 0;
};

// Load and save messages ("ERROR: FILE OPEN ERROR 13") as journal lines.
class JournalMessageSink : public MessageSink {
public:
    explicit JournalMessageSink(JournalLines& lines) : m_lines(lines) {}
    void showMessage(const std::string& title, const std::string& text) override;

private:
    JournalLines& m_lines;
};

}  // namespace orq::agent
