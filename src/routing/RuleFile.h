#pragma once
// rules.txt in the data directory: the ordered rule list, one rule a line, readable and
// editable by hand. Comments ('#'), blank lines and lines this program cannot read are kept
// exactly as written and saved back; a broken line is reported at load and takes no part in
// routing, but it is never dropped, so a rule written by a newer program or mistyped by hand
// is still there after the next save.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routing/Rule.h"

namespace orq {
class MessageSink;
}

namespace orq::routing {

inline constexpr char kRuleFileName[] = "rules.txt";
std::string rulesPath(const std::string& dataDir);

struct RuleLine {
    std::string text;          // the line as it is written in the file
    std::optional<Rule> rule;  // set when the line is a rule this program reads
    std::string error;         // why a line that is neither a rule nor a comment was not read
    bool isComment() const { return !rule && error.empty(); }
};

class RuleFile {
public:
    static RuleFile parse(std::string_view text);
    // A missing file is an empty list. A file that cannot be read is reported under "ERROR"
    // through the sink and gives an empty list that refuses to save (nothing is lost).
    static RuleFile load(const std::string& path, MessageSink& sink);

    const std::vector<RuleLine>& lines() const { return m_lines; }
    // Only the lines that are rules, in file order: what routing uses.
    std::vector<Rule> rules() const;
    // "LINE 3: UNKNOWN RULE KIND: FOO,bar,DIRECT" for each broken line.
    std::vector<std::string> problems() const;

    // Edits by rule position (the n-th rule, comments and broken lines not counted); each keeps
    // the other lines where they are. False for a position out of range.
    void append(const Rule& rule);
    bool replace(size_t ruleIndex, const Rule& rule);
    bool remove(size_t ruleIndex);
    // Swaps the rule with the one before (up) or after it.
    bool move(size_t ruleIndex, bool up);

    std::string text() const;
    // Written atomically, private to the user; "FILE OPEN ERROR" under "ERROR" on failure.
    bool save(const std::string& path, MessageSink& sink) const;
    bool readable() const { return m_readable; }

private:
    // Position in m_lines of the n-th rule line.
    std::optional<size_t> lineOfRule(size_t ruleIndex) const;

    std::vector<RuleLine> m_lines;
    bool m_readable = true;
};

}  // namespace orq::routing
