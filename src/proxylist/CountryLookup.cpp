#include "proxylist/CountryLookup.h"

namespace orq {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

CountryLookup::CountryLookup(std::vector<CountryRow> vocabulary, std::vector<CountryRow> canonical)
    : m_vocabulary(std::move(vocabulary)), m_canonical(std::move(canonical)) {
    for (uint32_t i = 0; i < m_vocabulary.size(); ++i) {
        const CountryRow& row = m_vocabulary[i];
        for (const std::string* spelling : {&row.name, &row.code2, &row.code3}) {
            auto& rows = m_bySpelling[asciiLower(*spelling)];
            if (rows.empty() || rows.back() != i) rows.push_back(i);
        }
    }
    for (uint32_t i = 0; i < m_canonical.size(); ++i) m_byNumeric[m_canonical[i].numeric] = i;
}

CountryLookup::Match CountryLookup::lookup(std::string_view text, const std::string* countries,
                                           Location& out) const {
    out = Location{};
    auto it = m_bySpelling.find(asciiLower(text));
    if (it == m_bySpelling.end()) return Match::None;
    const CountryRow* matched = nullptr;
    for (uint32_t i : it->second) {
        const CountryRow& row = m_vocabulary[i];
        if (countries && countries->find(row.code2) == std::string::npos) continue;
        matched = &row;
        break;
    }
    if (!matched) return Match::None;
    auto canon = m_byNumeric.find(matched->numeric);
    if (canon == m_byNumeric.end()) return Match::NoCanonicalRow;
    const CountryRow& row = m_canonical[canon->second];
    out = Location{row.code2, row.code3, row.name};
    return Match::Found;
}

}  // namespace orq
