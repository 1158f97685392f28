#pragma once
// Texts of the settings that worker threads read while the user interface may replace them.
// A copy is taken under a small lock, so a reader sees either the old or the new text whole.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orq {

class GuardedText {
public:
    GuardedText() = default;
    GuardedText(std::string value) : m_value(std::move(value)) {}  // NOLINT: plain texts convert
    GuardedText(const char* value) : m_value(value) {}             // NOLINT
    GuardedText(const GuardedText& other) : m_value(other.get()) {}
    GuardedText& operator=(const GuardedText& other) {
        if (this != &other) set(other.get());
        return *this;
    }
    GuardedText& operator=(std::string value) {
        set(std::move(value));
        return *this;
    }
    GuardedText& operator=(const char* value) {
        set(value);
        return *this;
    }

    std::string get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(std::string value) {
        std::lock_guard lock(m_mutex);
        m_value.swap(value);
    }
    operator std::string() const { return get(); }  // NOLINT: read like a plain text
    bool empty() const {
        std::lock_guard lock(m_mutex);
        return m_value.empty();
    }
    size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_value.size();
    }
    bool operator==(std::string_view other) const {
        std::lock_guard lock(m_mutex);
        return m_value == other;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_value;
};

// An ordered list of texts with the same whole-value reads.
class GuardedTextList {
public:
    GuardedTextList() = default;
    GuardedTextList(std::vector<std::string> items) : m_items(std::move(items)) {}  // NOLINT
    GuardedTextList(const GuardedTextList& other) : m_items(other.get()) {}
    GuardedTextList& operator=(const GuardedTextList& other) {
        if (this != &other) set(other.get());
        return *this;
    }

    std::vector<std::string> get() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    void set(std::vector<std::string> items) {
        std::lock_guard lock(m_mutex);
        m_items.swap(items);
    }
    bool contains(std::string_view item) const {
        std::lock_guard lock(m_mutex);
        for (const auto& i : m_items)
            if (i == item) return true;
        return false;
    }
    size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_items;
};

}  // namespace orq
