#pragma once
// The event log in memory, oldest first, with logs.dat. Engine, checker, web update and user
// interface threads append while the log page reads and trims; one lock serialises them.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataFile.h"
#include "core/PackedEvents.h"
#include "core/Records.h"

namespace orq {

class Settings;
class MessageSink;

inline constexpr std::string_view kLogsHeader = "ORVANDELQUISTRAM 4.DAT1";
inline constexpr std::string_view kLogsFileName = "logs.dat";

class EventLogStore {
public:
    explicit EventLogStore(const Settings& settings) : m_settings(settings) {}
    EventLogStore(const EventLogStore&) = delete;
    EventLogStore& operator=(const EventLogStore&) = delete;

    // Appends, then removes the oldest events while more than the log limit remain, so a
    // program without a log page (or one that is never opened) stays bounded too. A limit of 0
    // (settings not loaded yet) keeps everything.
    void append(const LogEvent& event);
    size_t count() const;
    // A copy of the event at index (0 = oldest); false when there is none.
    bool eventAt(size_t index, LogEvent& out) const;
    bool removeAt(size_t index);
    // 1 removes every event, 2 to 5 every event of that type, anything else none.
    void removeByType(int type);
    // Removes the oldest events while more than limit remain; returns how many went.
    size_t trimTo(size_t limit);
    // trimTo() with the log limit setting.
    size_t trim();
    void clear();
    std::vector<LogEvent> snapshot() const;

    // Runs f(const PackedEvents&) under the store's lock, so a page can trim and walk
    // the events without another thread appending in between. f must not call the store.
    template <typename F>
    void withEvents(F&& f) const {
        std::lock_guard lock(m_mutex);
        f(m_events);
    }
    template <typename F>
    void withEventsMutable(F&& f) {
        std::lock_guard lock(m_mutex);
        f(m_events);
        ++m_generation;
    }

    // How many events were ever appended (a follower's cursor), and the events appended since
    // `cursor`, oldest first: at most those still held. The cursor moves to the present count.
    uint64_t appendedCount() const { return m_appended.load(); }
    std::vector<LogEvent> appendedSince(uint64_t& cursor) const;
    // Grows with every change of the events; what the periodic save compares.
    uint64_t generation() const { return m_generation.load(); }

    // "<installDir>/logs.dat".
    std::string filePath() const;
    // Missing file: false, no message. Unreadable file or wrong header: a message, the file is
    // kept aside as "<path>.bad", false. Otherwise the events are appended (the newest up to
    // the log limit), true; a file that ends before its last event is said under "WARNING"
    // and a copy of it kept as "<path>.bad".
    bool load(MessageSink& sink);
    // Writes logs.dat whole (atomically); only the header when "clear logs on exit" is on.
    bool save(MessageSink& sink) const;

    // The file's bytes, for load and for tests and fuzzing: Wrong for a wrong header,
    // Incomplete for a file that ends before its count of events (a file of the header alone
    // is whole: that is what "clear logs on exit" saves).
    ParseResult parseBytes(std::string_view bytes);
    // parseBytes, true unless Wrong.
    bool loadFromBytes(std::string_view bytes);
    std::string saveToBytes() const;

private:
    void trimLocked(size_t limit);

    const Settings& m_settings;
    mutable std::mutex m_mutex;
    PackedEvents m_events;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<uint64_t> m_appended{0};
};

}  // namespace orq
