#include "routing/RuleFile.h"

#include "core/DataFile.h"
#include "core/MessageSink.h"

namespace orq::routing {

std::string rulesPath(const std::string& dataDir) {
    return dataDir + "/" + kRuleFileName;
}

namespace {

RuleLine readLine(std::string_view text) {
    RuleLine line;
    line.text = std::string(text);
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || text[first] == '#') return line;
    std::string error;
    line.rule = parseRule(text, error);
    if (!line.rule) line.error = error;
    return line;
}

}  // namespace

RuleFile RuleFile::parse(std::string_view text) {
    RuleFile file;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        file.m_lines.push_back(readLine(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return file;
}

RuleFile RuleFile::load(const std::string& path, MessageSink& sink) {
    std::string bytes;
    int errorCode = 0;
    switch (readWholeFile(path, bytes, errorCode)) {
        case ReadResult::Ok:
            return parse(bytes);
        case ReadResult::Missing:
            return {};
        case ReadResult::OpenError:
            break;
    }
    sink.showMessage("ERROR", fileOpenErrorText(errorCode, path));
    RuleFile unreadable;
    unreadable.m_readable = false;
    return unreadable;
}

std::vector<Rule> RuleFile::rules() const {
    std::vector<Rule> out;
    for (const RuleLine& line : m_lines)
        if (line.rule) out.push_back(*line.rule);
    return out;
}

std::vector<std::string> RuleFile::problems() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (!m_lines[i].error.empty())
            out.push_back("LINE " + std::to_string(i + 1) + ": " + m_lines[i].error + ": " +
                          m_lines[i].text);
    return out;
}

std::optional<size_t> RuleFile::lineOfRule(size_t ruleIndex) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].rule && ruleIndex-- == 0) return i;
    return std::nullopt;
}

void RuleFile::append(const Rule& rule) {
    m_lines.push_back({ruleText(rule), rule, {}});
}

bool RuleFile::replace(size_t ruleIndex, const Rule& rule) {
    auto at = lineOfRule(ruleIndex);
    if (!at) return false;
    m_lines[*at] = {ruleText(rule), rule, {}};
    return true;
}

bool RuleFile::remove(size_t ruleIndex) {
    auto at = lineOfRule(ruleIndex);
    if (!at) return false;
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(*at));
    return true;
}

bool RuleFile::move(size_t ruleIndex, bool up) {
    if (up && ruleIndex == 0) return false;
    auto at = lineOfRule(ruleIndex);
    auto other = lineOfRule(up ? ruleIndex - 1 : ruleIndex + 1);
    if (!at || !other) return false;
    std::swap(m_lines[*at], m_lines[*other]);
    return true;
}

std::string RuleFile::text() const {
    std::string out;
    for (const RuleLine& line : m_lines) out += line.text + "\n";
    return out;
}

bool RuleFile::save(const std::string& path, MessageSink& sink) const {
    if (!m_readable) return false;
    return saveDataFile(path, text(), sink);
}

}  // namespace orq::routing
