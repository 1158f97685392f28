#include "control/ApiSupport.h"

#include <charconv>

#include "core/Protocols.h"
#include "core/Records.h"

namespace orq::control {

ControlResponse jsonReply(const Json& value, int status) {
    ControlResponse response;
    response.status = status;
    // Texts of the program are Latin-1 on disk; anything not UTF-8 is replaced, not refused.
    response.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    response.body += '\n';
    return response;
}

ControlResponse errorReply(int status, std::string_view message) {
    return jsonReply(Json{{"error", std::string(message)}}, status);
}

Body::Body(const std::string& text, std::initializer_list<std::string_view> allowed,
           bool required) {
    if (text.empty() && !required) return;
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        fail("MALFORMED JSON BODY.");
        return;
    }
    if (!parsed.is_object()) {
        fail("THE BODY MUST BE A JSON OBJECT.");
        return;
    }
    for (const auto& item : parsed.items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || a == item.key();
        if (!known) {
            fail("UNKNOWN FIELD: " + item.key());
            return;
        }
    }
    m_object = std::move(parsed);
}

void Body::fail(std::string_view message) {
    if (!m_error) m_error = errorReply(400, message);
}

const Json* Body::raw(std::string_view key) const {
    auto it = m_object.find(key);
    return it == m_object.end() ? nullptr : &*it;
}

std::optional<int64_t> Body::number(std::string_view key) {
    const Json* v = raw(key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) {
        fail("FIELD " + std::string(key) + " MUST BE A WHOLE NUMBER.");
        return std::nullopt;
    }
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return INT64_MAX;
    return v->get<int64_t>();
}

std::optional<bool> Body::flag(std::string_view key) {
    const Json* v = raw(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number_integer()) return v->get<int64_t>() != 0;
    fail("FIELD " + std::string(key) + " MUST BE TRUE OR FALSE.");
    return std::nullopt;
}

std::optional<std::string> Body::text(std::string_view key) {
    const Json* v = raw(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        fail("FIELD " + std::string(key) + " MUST BE A TEXT.");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> Body::texts(std::string_view key) {
    const Json* v = raw(key);
    if (!v) return std::nullopt;
    std::vector<std::string> out;
    if (v->is_string()) {
        out.push_back(v->get<std::string>());
        return out;
    }
    if (!v->is_array()) {
        fail("FIELD " + std::string(key) + " MUST BE A LIST OF TEXTS.");
        return std::nullopt;
    }
    for (const Json& item : *v) {
        if (!item.is_string()) {
            fail("FIELD " + std::string(key) + " MUST BE A LIST OF TEXTS.");
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::vector<int64_t>> Body::numbers(std::string_view key) {
    const Json* v = raw(key);
    if (!v) return std::nullopt;
    std::vector<int64_t> out;
    if (!v->is_array()) {
        fail("FIELD " + std::string(key) + " MUST BE A LIST OF NUMBERS.");
        return std::nullopt;
    }
    for (const Json& item : *v) {
        if (!item.is_number_integer()) {
            fail("FIELD " + std::string(key) + " MUST BE A LIST OF NUMBERS.");
            return std::nullopt;
        }
        out.push_back(item.get<int64_t>());
    }
    return out;
}

std::optional<int32_t> parseId(std::string_view text) {
    int32_t id = 0;
    if (text.empty() || text.size() > 10) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id < 0) return std::nullopt;
    return id;
}

std::optional<int64_t> queryNumber(const ControlRequest& request, const std::string& key,
                                   int64_t fallback) {
    auto it = request.query.find(key);
    if (it == request.query.end() || it->second.empty()) return fallback;
    int64_t value = 0;
    const std::string& t = it->second;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::string queryText(const ControlRequest& request, const std::string& key) {
    auto it = request.query.find(key);
    return it == request.query.end() ? std::string() : it->second;
}

namespace {
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}
}  // namespace

std::optional<uint16_t> typeBits(const std::vector<std::string>& names) {
    uint16_t bits = 0;
    for (const std::string& name : names) {
        const std::string n = upper(name);
        bool found = false;
        for (const ProtocolInfo& p : protocols()) {
            if (n == p.name || n == p.label) {
                bits |= p.bit;
                found = true;
            }
        }
        if (!found) return std::nullopt;
    }
    return bits;
}

std::vector<std::string> typeNames(uint16_t bits) {
    std::vector<std::string> out;
    for (const ProtocolInfo& p : protocols())
        if (bits & p.bit) out.emplace_back(p.name);
    if (bits & kTypeCgi) out.emplace_back("CGI");
    return out;
}

uint8_t chainTypeFromName(std::string_view name) {
    const std::string n = upper(name);
    for (const ProtocolInfo& p : protocols())
        if (n == p.name || n == p.label) return uint8_t(p.bit);
    return 0;
}

}  // namespace orq::control
