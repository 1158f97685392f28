#include "routing/RuleBook.h"

namespace orq::routing {

RuleBook::RuleBook(std::string path, MessageSink& sink, CountryOf countryOf)
    : m_path(std::move(path)),
      m_sink(sink),
      m_countryOf(std::move(countryOf)),
      m_set(std::make_shared<const RuleSet>()) {}

void RuleBook::setCountryOf(CountryOf countryOf) {
    std::lock_guard lock(m_mutex);
    m_countryOf = std::move(countryOf);
    compile();
}

std::vector<std::string> RuleBook::load() {
    RuleFile loaded = RuleFile::load(m_path, m_sink);
    std::lock_guard lock(m_mutex);
    m_file = std::move(loaded);
    compile();
    return m_file.problems();
}

std::shared_ptr<const RuleSet> RuleBook::current() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

RuleFile RuleBook::file() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

void RuleBook::compile() {
    auto set = std::make_shared<RuleSet>(m_file.rules(), m_countryOf);
    if (m_set) set->takeHitsFrom(*m_set);
    m_set = std::move(set);
}

bool RuleBook::commit(RuleFile changed) {
    if (!changed.save(m_path, m_sink)) return false;
    m_file = std::move(changed);
    compile();
    return true;
}

bool RuleBook::append(const Rule& rule) {
    return appendAll({rule});
}

bool RuleBook::appendAll(const std::vector<Rule>& rules) {
    std::lock_guard lock(m_mutex);
    RuleFile changed = m_file;
    for (const Rule& rule : rules) changed.append(rule);
    return commit(std::move(changed));
}

bool RuleBook::replace(size_t ruleIndex, const Rule& rule) {
    std::lock_guard lock(m_mutex);
    RuleFile changed = m_file;
    return changed.replace(ruleIndex, rule) && commit(std::move(changed));
}

bool RuleBook::remove(size_t ruleIndex) {
    std::lock_guard lock(m_mutex);
    RuleFile changed = m_file;
    return changed.remove(ruleIndex) && commit(std::move(changed));
}

bool RuleBook::move(size_t ruleIndex, bool up) {
    std::lock_guard lock(m_mutex);
    RuleFile changed = m_file;
    return changed.move(ruleIndex, up) && commit(std::move(changed));
}

}  // namespace orq::routing
