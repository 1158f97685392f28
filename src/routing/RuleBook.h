#pragma once
// The rule list of the running program: the rules.txt lines the RULES page edits, and the
// compiled set the request path reads. Every edit is saved at once (the file is small and an
// edit is a user's action) and compiles a new set that replaces the old one whole, so a request
// always sees one consistent list and never waits for an edit.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "routing/RuleFile.h"
#include "routing/RuleSet.h"

namespace orq {
class MessageSink;
}

namespace orq::routing {

class RuleBook {
public:
    // path: rules.txt; countryOf: the target address's country for GEOIP rules.
    RuleBook(std::string path, MessageSink& sink, CountryOf countryOf = {});

    // Where GEOIP rules learn an address's country; taken by the sets compiled from then on.
    void setCountryOf(CountryOf countryOf);

    // Reads the file again (start-up, a reload); the broken lines' reports (RuleFile::problems).
    std::vector<std::string> load();

    // The set requests are matched against; never null.
    std::shared_ptr<const RuleSet> current() const;

    // A copy of the lines as they are now, for a page to show.
    RuleFile file() const;

    // Edits by rule position, saved at once; false when the position is out of range or the
    // file could not be written (the sink has said why; the list is then as before).
    bool append(const Rule& rule);
    bool appendAll(const std::vector<Rule>& rules);
    bool replace(size_t ruleIndex, const Rule& rule);
    bool remove(size_t ruleIndex);
    bool move(size_t ruleIndex, bool up);

private:
    bool commit(RuleFile changed);
    void compile();

    std::string m_path;
    MessageSink& m_sink;
    CountryOf m_countryOf;
    mutable std::mutex m_mutex;  // guards m_file and m_set
    RuleFile m_file;
    std::shared_ptr<const RuleSet> m_set;
};

}  // namespace orq::routing
