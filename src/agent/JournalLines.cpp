#include "agent/JournalLines.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace orq::agent {

namespace {

// journald keeps lines up to 48 KiB; an event longer than this is a page's worth of junk.
constexpr size_t kMaxLineLength = 4000;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads: the line is lost, the agent goes on
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

JournalLines::JournalLines(int fd) : m_fd(fd) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

JournalLines::~JournalLines() {
    flush();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void JournalLines::post(Priority priority, std::string_view text) {
    std::string line = "<" + std::to_string(static_cast<int>(priority)) + ">" + oneLine(text);
    line += '\n';
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= kMaxQueued) {
            ++m_dropped;
            return;
        }
        m_queue.push_back(std::move(line));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

void JournalLines::flush() {
    uint64_t count;
    while (m_wakeFd >= 0 && ::read(m_wakeFd, &count, sizeof count) > 0) {
    }
    std::deque<std::string> lines;
    size_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        lines.swap(m_queue);
        std::swap(dropped, m_dropped);
    }
    std::string out;
    for (const std::string& line : lines) out += line;
    if (dropped != 0)
        out += "<4>" + std::to_string(dropped) +
               " EVENT LINES DROPPED: THE JOURNAL DID NOT KEEP UP.\n";
    writeAll(m_fd, out);
}

JournalLines::Priority JournalLines::eventPriority(uint8_t type) {
    switch (type) {
        case kEventError:
            return kError;
        case kEventUpdate:
            return kNotice;
        default:
            return kInfo;
    }
}

std::string JournalLines::eventLine(const LogEvent& event) {
    return eventTypeText(event.type) + ": " + event.description;
}

std::string JournalLines::oneLine(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kMaxLineLength));
    // Where the part after the latest "//" begins while no "/ ;?#" followed it: what an "@"
    // there ends is a URL's user part ("scheme://user:password@host"), a password or a token.
    size_t userPart = std::string::npos;
    const auto append = [&](char c) {
        if (c == '/' && !out.empty() && out.back() == '/') {
            out += c;
            userPart = out.size();
            return;
        }
        if (c == '/' || c == ' ' || c == ';' || c == '?' || c == '#') userPart = std::string::npos;
        out += c;
    };
    for (size_t i = 0; i < text.size() && out.size() < kMaxLineLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // "\r\n" and "\n" alike: one separator per line break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            append(';');
            append(' ');
        } else if (c < 0x20 || c == 0x7f) {
            append(' ');
        } else if (c == '@' && userPart != std::string::npos && userPart < out.size()) {
            out.resize(userPart);
            out += "***@";
        } else {
            append(static_cast<char>(c));
        }
    }
    if (out.size() >= kMaxLineLength && text.size() > out.size()) out += "...";
    return out;
}

void JournalMessageSink::showMessage(const std::string& title, const std::string& text) {
    const JournalLines::Priority priority = title == "ERROR"     ? JournalLines::kError
                                            : title == "WARNING" ? JournalLines::kWarning
                                                                 : JournalLines::kNotice;
    m_lines.post(priority, title + ": " + text);
}

}  // namespace orq::agent
