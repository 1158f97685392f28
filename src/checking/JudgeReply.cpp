#include "checking/JudgeReply.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace orq::checking {

namespace {

// A judge's page is small; a larger body is not read as JSON.
constexpr size_t kMaxJsonBytes = 1u << 20;
constexpr size_t kMaxVariables = 200;

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool holdsUserAgent(const JudgeEcho& echo, std::string_view userAgent) {
    for (const auto& [name, value] : echo.variables)
        if (name == "HTTP_USER_AGENT" && value == userAgent) return true;
    return false;
}

void add(JudgeEcho& echo, std::string_view name, std::string_view value) {
    if (echo.variables.size() >= kMaxVariables) return;
    echo.variables.emplace_back(std::string(name), std::string(value));
}

bool readJson(std::string_view body, JudgeEcho& echo) {
    if (body.size() > kMaxJsonBytes) return false;
    const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    const auto headers = doc.find("headers");
    if (headers == doc.end() || !headers->is_object()) return false;
    for (const auto& [name, value] : headers->items()) {
        // httpbin gives one text per header; a list (some echo services) is joined.
        std::string text;
        if (value.is_string()) {
            text = value.get<std::string>();
        } else if (value.is_array()) {
            for (const auto& v : value)
                if (v.is_string()) text += (text.empty() ? "" : ", ") + v.get<std::string>();
        } else {
            continue;
        }
        add(echo, serverVariableName(name), text);
    }
    const auto origin = doc.find("origin");
    if (origin != doc.end() && origin->is_string()) echo.origin = origin->get<std::string>();
    return true;
}

// "Name: value" or "NAME = value" per line; lines of other shapes are skipped.
void readText(std::string_view body, JudgeEcho& echo) {
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = trim(body.substr(pos, end - pos));
        pos = end + 1;
        size_t name = 0;
        while (name < line.size() && isTokenChar(line[name])) ++name;
        if (name == 0) continue;
        std::string_view rest = line.substr(name);
        const std::string_view key = line.substr(0, name);
        const size_t spaces = rest.find_first_not_of(' ');
        if (spaces == std::string_view::npos) continue;
        rest.remove_prefix(spaces);
        if (rest.starts_with(':') && key.find('_') == std::string_view::npos) {
            add(echo, serverVariableName(key), trim(rest.substr(1)));
        } else if (rest.starts_with('=')) {
            std::string upper;
            for (char c : key) upper += char(std::toupper(static_cast<unsigned char>(c)));
            const std::string_view value = trim(rest.substr(1));
            if (upper == "REMOTE_ADDR")
                echo.origin = std::string(value);
            else if (upper.starts_with("HTTP_"))
                add(echo, upper, value);
        }
    }
}

}  // namespace

std::string serverVariableName(std::string_view header) {
    std::string name = "HTTP_";
    for (char c : header)
        name += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool readJudgeEcho(std::string_view body, std::string_view userAgent, JudgeEcho& out) {
    JudgeEcho echo;
    const std::string_view text = trim(body);
    if (!(text.starts_with('{') && readJson(text, echo))) {
        echo = JudgeEcho{};
        readText(text, echo);
    }
    if (!holdsUserAgent(echo, userAgent)) return false;
    out = std::move(echo);
    return true;
}

std::string scriptFormOf(const JudgeEcho& echo) {
    std::string page;
    for (const auto& [name, value] : echo.variables) page += name + " = " + value + "\n";
    page += "REMOTE_ADDR = " + echo.origin + "\n";
    return page;
}

std::string firstOriginAddress(std::string_view origin) {
    const size_t comma = origin.find(',');
    return std::string(trim(origin.substr(0, comma)));
}

}  // namespace orq::checking
