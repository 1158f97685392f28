#pragma once
// The stored fields of the proxy, chain and event records, each listed once in file order.
// The data files' readers and writers and the records' copies all walk these lists, as the
// settings walk theirs; a field added here is read, written and copied everywhere.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BinaryFile.h"
#include "core/Records.h"

namespace orq {

// What a field is beyond its type, for the few readers and writers that treat it apart.
enum class FieldRole : uint8_t {
    Plain,
    Secret,      // sealed in the file (a proxy's password)
    LinkFilter,  // a random link's marker and filter, which a duplicated proxy does not take
    State,       // a chain's state, which the store may save as it was before a stop
    Low16,       // a chain's response time, of which the low 16 bits are stored
};

// visit(role, field of each record given) for every stored field of a proxy, in file order.
template <typename Visitor, typename... P>
void visitProxyFields(Visitor&& v, P&... p) {
    using enum FieldRole;
    v(Plain, p.id...);
    v(Plain, p.host...);
    v(Plain, p.port...);
    v(Plain, p.webUrl...);
    v(Plain, p.responseTime...);
    v(Plain, p.kind...);
    v(Plain, p.types...);
    v(Plain, p.anonymity...);
    v(Plain, p.locationName...);
    v(Plain, p.locationCode2...);
    v(Plain, p.locationCode3...);
    v(Plain, p.login...);
    v(Secret, p.password...);
    v(Plain, p.state...);
    v(Plain, p.failureCount...);
    v(Plain, p.addBefore...);
    v(Plain, p.addAfter...);
    v(Plain, p.removeFlag...);
    v(Plain, p.addBeforeText...);
    v(Plain, p.addAfterText...);
    v(Plain, p.removeText...);
    v(LinkFilter, p.randomLinkMarker...);
    v(LinkFilter, p.filter.ipMask...);
    v(LinkFilter, p.filter.port...);
    v(LinkFilter, p.filter.fasterThan...);
    v(LinkFilter, p.filter.locations...);
    v(LinkFilter, p.filter.anonymities...);
    v(LinkFilter, p.filter.types...);
}

// The same for a chain (the link count and ids last).
template <typename Visitor, typename... C>
void visitChainFields(Visitor&& v, C&... c) {
    using enum FieldRole;
    v(Plain, c.id...);
    v(Plain, c.name...);
    v(Plain, c.port...);
    v(State, c.state...);
    v(Plain, c.type...);
    v(Low16, c.responseTime...);
    v(Plain, c.anonymity...);
    v(Plain, c.reserved...);
    v(Plain, c.inUseFlag...);
    v(Plain, c.defaultFlag...);
    v(Plain, c.locationText...);
    v(Plain, c.linkIds...);
}

// The same for an event of the log.
template <typename Visitor, typename... E>
void visitLogEventFields(Visitor&& v, E&... e) {
    using enum FieldRole;
    v(Plain, e.type...);
    v(Plain, e.description...);
    v(Plain, e.time...);
    v(Plain, e.local...);
}

// Reading, writing and copying one field of any stored type.
namespace field {

inline bool read(BinaryReader& r, uint8_t& v) {
    return r.u8(v);
}
inline bool read(BinaryReader& r, uint16_t& v) {
    return r.u16(v);
}
inline bool read(BinaryReader& r, uint32_t& v) {
    return r.u32(v);
}
inline bool read(BinaryReader& r, int32_t& v) {
    return r.i32(v);
}
inline bool read(BinaryReader& r, std::string& v) {
    return r.text(v);
}
// A count and that many ids; a count larger than the bytes left counts as the end of the file.
inline bool read(BinaryReader& r, std::vector<int32_t>& ids) {
    uint32_t count = 0;
    if (!r.u32(count) || count > r.remaining() / 4) return false;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!r.i32(id)) return false;
        ids.push_back(id);
    }
    return true;
}
// Read into a plain value first: a failed read leaves the field as it was.
template <typename T>
bool read(BinaryReader& r, std::atomic<T>& v) {
    T value{};
    if (!read(r, value)) return false;
    v = value;
    return true;
}

inline void write(BinaryWriter& w, uint8_t v) {
    w.u8(v);
}
inline void write(BinaryWriter& w, uint16_t v) {
    w.u16(v);
}
inline void write(BinaryWriter& w, uint32_t v) {
    w.u32(v);
}
inline void write(BinaryWriter& w, int32_t v) {
    w.i32(v);
}
inline void write(BinaryWriter& w, const std::vector<int32_t>& ids) {
    w.u32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) w.i32(id);
}
template <typename T>
void write(BinaryWriter& w, const std::atomic<T>& v) {
    write(w, v.load());
}

template <typename T>
void copy(T& to, const T& from) {
    to = from;
}
template <typename T>
void copy(std::atomic<T>& to, const std::atomic<T>& from) {
    to = from.load();
}

// A stored text never holds a zero byte: the reader would cut it there anyway, and cutting
// on write keeps a save -> load -> save round trip byte-identical.
inline std::string_view storedText(const std::string& s) {
    std::string_view v(s);
    return v.substr(0, std::min(v.find('\0'), v.size()));
}

}  // namespace field

}  // namespace orq
