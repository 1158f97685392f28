#include "EventLogStore.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "core/BinaryFile.h"
#include "core/DataFile.h"
#include "core/MessageSink.h"
#include "core/RecordFields.h"
#include "core/Settings.h"

namespace orq {

void EventLogStore::trimLocked(size_t limit) {
    if (limit == 0 || m_events.size() <= limit) return;
    m_events.pop_front(m_events.size() - limit);
}

void EventLogStore::append(const LogEvent& event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    trimLocked(m_settings.logLimit.load());
    ++m_generation;
    ++m_appended;
}

std::vector<LogEvent> EventLogStore::appendedSince(uint64_t& cursor) const {
    std::lock_guard lock(m_mutex);
    const uint64_t appended = m_appended.load();
    const uint64_t fresh = appended > cursor ? appended - cursor : 0;
    cursor = appended;
    const size_t take = size_t(std::min<uint64_t>(fresh, m_events.size()));
    std::vector<LogEvent> events;
    events.reserve(take);
    for (size_t i = m_events.size() - take; i < m_events.size(); ++i)
        events.push_back(m_events[i].toEvent());
    return events;
}

size_t EventLogStore::count() const {
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

bool EventLogStore::eventAt(size_t index, LogEvent& out) const {
    std::lock_guard lock(m_mutex);
    if (index >= m_events.size()) return false;
    out = m_events[index].toEvent();
    return true;
}

bool EventLogStore::removeAt(size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_events.size()) return false;
    m_events.erase(index);
    ++m_generation;
    return true;
}

void EventLogStore::removeByType(int type) {
    std::lock_guard lock(m_mutex);
    if (type == 1) {
        m_events.clear();
    } else if (type >= kEventRequest && type <= kEventCheck) {
        m_events.eraseType(static_cast<uint8_t>(type));
    }
    ++m_generation;
}

size_t EventLogStore::trimTo(size_t limit) {
    std::lock_guard lock(m_mutex);
    size_t removed = m_events.size() > limit ? m_events.size() - limit : 0;
    m_events.pop_front(removed);
    if (removed) ++m_generation;
    return removed;
}

size_t EventLogStore::trim() {
    return trimTo(m_settings.logLimit.load());
}

void EventLogStore::clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
    ++m_generation;
}

std::vector<LogEvent> EventLogStore::snapshot() const {
    std::lock_guard lock(m_mutex);
    std::vector<LogEvent> events;
    events.reserve(m_events.size());
    for (const EventView e : m_events) events.push_back(e.toEvent());
    return events;
}

std::string EventLogStore::filePath() const {
    return m_settings.installDir + "/" + std::string(kLogsFileName);
}

bool EventLogStore::loadFromBytes(std::string_view bytes) {
    return parseBytes(bytes) != ParseResult::Wrong;
}

ParseResult EventLogStore::parseBytes(std::string_view bytes) {
    BinaryReader r(bytes);
    if (!r.header(kLogsHeader)) return ParseResult::Wrong;
    uint32_t count = 0;
    // A file that ends after the header holds no events: what "clear logs on exit" saves. A
    // count cut short is a cut file.
    ParseResult result = r.atEnd() || r.u32(count) ? ParseResult::Whole : ParseResult::Incomplete;
    std::vector<LogEvent> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        // An event whose bytes are missing altogether is not an event.
        if (r.atEnd()) {
            result = ParseResult::Incomplete;
            break;
        }
        LogEvent e;
        bool whole = true;
        visitLogEventFields([&](FieldRole, auto& value) { whole = whole && field::read(r, value); },
                            e);
        loaded.push_back(std::move(e));
        if (!whole) {  // the rest of the event stays blank; nothing follows
            result = ParseResult::Incomplete;
            break;
        }
    }
    std::lock_guard lock(m_mutex);
    for (const auto& e : loaded) m_events.push_back(e);
    trimLocked(m_settings.logLimit.load());
    ++m_generation;
    return result;
}

std::string EventLogStore::saveToBytes() const {
    BinaryWriter w;
    w.header(kLogsHeader);
    if (m_settings.clearLogsOnExit.load()) return w.take();
    std::lock_guard lock(m_mutex);
    w.u32(static_cast<uint32_t>(m_events.size()));
    LogEvent e;  // one at a time, its text's room reused
    for (const EventView view : m_events) {
        e.type = view.type;
        e.time = view.time;
        e.description.assign(view.description);
        e.local = view.local;
        visitLogEventFields(
            [&](FieldRole, const auto& value) {
                // Descriptions are written whole, as they always were.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                    w.text(value);
                else
                    field::write(w, value);
            },
            e);
    }
    return w.take();
}

bool EventLogStore::load(MessageSink& sink) {
    return loadDataFile(filePath(), sink,
                        {"WRONG LOGS.DAT",
                         "LOGS.DAT ENDS TOO EARLY: ONLY THE EVENTS BEFORE ITS END WERE LOADED."},
                        [this](std::string_view bytes) { return parseBytes(bytes); }) ==
           LoadResult::Loaded;
}

bool EventLogStore::save(MessageSink& sink) const {
    return saveDataFile(filePath(), saveToBytes(), sink);
}

}  // namespace orq
