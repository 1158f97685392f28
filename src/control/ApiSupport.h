#pragma once
// What every group of routes shares: JSON answers and errors, the checked reading of a JSON
// body (unknown fields, wrong types and malformed text are refused with the reason) and of
// ids and query values.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/ControlMessage.h"

namespace orq::control {

using Json = nlohmann::json;

ControlResponse jsonReply(const Json& value, int status = 200);
// {"error": message}; 4xx for what the caller can mend.
ControlResponse errorReply(int status, std::string_view message);

// A request's JSON object with the fields it may hold. On a malformed body, a body that is no
// object or a field not in `allowed`, ok() is false and error() is the 400 answer.
class Body {
public:
    Body(const std::string& text, std::initializer_list<std::string_view> allowed,
         bool required = true);
    bool ok() const { return !m_error; }
    const ControlResponse& error() const { return *m_error; }
    bool has(std::string_view key) const { return m_object.contains(key); }

    // Each returns nullopt when the field is missing; on a value of the wrong type it also
    // sets the error (so check ok() again after reading).
    std::optional<int64_t> number(std::string_view key);
    std::optional<bool> flag(std::string_view key);
    std::optional<std::string> text(std::string_view key);
    std::optional<std::vector<std::string>> texts(std::string_view key);
    std::optional<std::vector<int64_t>> numbers(std::string_view key);
    const Json* raw(std::string_view key) const;
    const Json& object() const { return m_object; }
    void fail(std::string_view message);

private:
    Json m_object = Json::object();
    std::optional<ControlResponse> m_error;
};

// A decimal id of a path or a list; nullopt for anything else.
std::optional<int32_t> parseId(std::string_view text);
// A query value as a number, or `fallback` when missing; nullopt when it is no number.
std::optional<int64_t> queryNumber(const ControlRequest& request, const std::string& key,
                                   int64_t fallback);
std::string queryText(const ControlRequest& request, const std::string& key);

// Type bits from names ("HTTP", "SOCKS5AUTH", ...); nullopt when a name is unknown.
std::optional<uint16_t> typeBits(const std::vector<std::string>& names);
std::vector<std::string> typeNames(uint16_t bits);
// One chain type from its name; 0 when unknown.
uint8_t chainTypeFromName(std::string_view name);

}  // namespace orq::control
