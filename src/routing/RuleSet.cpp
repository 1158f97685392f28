#include "routing/RuleSet.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orq::routing {

size_t RuleSet::AddressKeyHash::operator()(const std::array<uint8_t, 16>& bytes) const {
    uint64_t a, b;
    std::memcpy(&a, bytes.data(), 8);
    std::memcpy(&b, bytes.data() + 8, 8);
    return std::hash<uint64_t>()(a * 0x9e3779b97f4a7c15ULL ^ b);
}

RuleSet::Index RuleSet::firstFrom(const Indexes& indexes, Index from) {
    auto it = std::lower_bound(indexes.begin(), indexes.end(), from);
    return it == indexes.end() ? kNone : *it;
}

RuleSet::RuleSet(std::vector<Rule> rules, CountryOf countryOf)
    : m_rules(std::move(rules)),
      m_hits(std::make_unique<std::atomic<uint64_t>[]>(m_rules.size())),
      m_countryOf(std::move(countryOf)) {
    for (Index i = 0; i < m_rules.size(); ++i) {
        const Rule& rule = m_rules[i];
        switch (rule.kind) {
            case RuleKind::Domain:
                m_exact[rule.value].push_back(i);
                break;
            case RuleKind::DomainSuffix:
                m_suffix[rule.value].push_back(i);
                break;
            case RuleKind::DomainKeyword:
            case RuleKind::DomainWildcard:
            case RuleKind::DstPort:
                m_scanned.push_back(i);
                break;
            case RuleKind::GeoIp:
                m_country[rule.value].push_back(i);
                m_needsAddress = true;
                break;
            case RuleKind::IpCidr: {
                bool v4 = rule.network.v4;
                auto table = std::find_if(m_prefixes.begin(), m_prefixes.end(), [&](const auto& t) {
                    return t.v4 == v4 && t.bits == rule.prefixBits;
                });
                if (table == m_prefixes.end()) {
                    m_prefixes.push_back({v4, rule.prefixBits, {}});
                    table = std::prev(m_prefixes.end());
                }
                table->networks[rule.network.bytes].push_back(i);
                m_needsAddress = true;
                break;
            }
            case RuleKind::Protocol:
                m_protocol[std::countr_zero(rule.protocolBit) & 15].push_back(i);
                break;
            case RuleKind::Match:
                m_match.push_back(i);
                break;
        }
        if (rule.kind != RuleKind::Protocol && rule.kind != RuleKind::Match) m_needsTarget = true;
    }
}

void RuleSet::takeHitsFrom(const RuleSet& earlier) {
    std::unordered_map<std::string, uint64_t> counts;
    for (size_t i = 0; i < earlier.size(); ++i)
        if (uint64_t n = earlier.hits(i)) counts.try_emplace(ruleText(earlier.rule(i)), n);
    if (counts.empty()) return;
    for (size_t i = 0; i < size(); ++i)
        if (auto it = counts.find(ruleText(m_rules[i])); it != counts.end()) {
            m_hits[i].store(it->second, std::memory_order_relaxed);
            counts.erase(it);  // a rule written twice: the first copy takes the count
        }
}

std::optional<size_t> RuleSet::match(const RuleTarget& target, size_t fromIndex) const {
    if (fromIndex >= m_rules.size()) return std::nullopt;
    const Index from = Index(fromIndex);
    Index best = firstFrom(m_match, from);
    auto consider = [&best, from](const Indexes& indexes) {
        best = std::min(best, firstFrom(indexes, from));
    };
    if (target.protocolBit) consider(m_protocol[std::countr_zero(target.protocolBit) & 15]);

    if (!target.name.empty()) {
        if (!m_exact.empty())
            if (auto it = m_exact.find(target.name); it != m_exact.end()) consider(it->second);
        if (!m_suffix.empty()) {
            // The name itself, then each parent: "a.b.c", "b.c", "c".
            std::string_view rest = target.name;
            while (!rest.empty()) {
                if (auto it = m_suffix.find(rest); it != m_suffix.end()) consider(it->second);
                size_t dot = rest.find('.');
                if (dot == std::string_view::npos) break;
                rest.remove_prefix(dot + 1);
            }
        }
    }
    for (auto i = std::lower_bound(m_scanned.begin(), m_scanned.end(), from);
         i != m_scanned.end() && *i < best; ++i) {
        const Rule& rule = m_rules[*i];
        bool hit = false;
        switch (rule.kind) {
            case RuleKind::DomainKeyword:
                hit = !target.name.empty() && target.name.find(rule.value) != std::string::npos;
                break;
            case RuleKind::DomainWildcard:
                hit = !target.name.empty() && wildcardMatches(rule.value, target.name);
                break;
            case RuleKind::DstPort:
                hit = target.port >= rule.portLow && target.port <= rule.portHigh;
                break;
            default:
                break;
        }
        if (hit) best = *i;
    }
    if (target.address) {
        for (const PrefixTable& table : m_prefixes) {
            if (table.v4 != target.address->v4) continue;
            IpAddress masked = maskAddress(*target.address, table.bits);
            if (auto it = table.networks.find(masked.bytes); it != table.networks.end())
                consider(it->second);
        }
        if (!m_country.empty() && m_countryOf) {
            std::string code = m_countryOf(*target.address);
            if (!code.empty())
                if (auto it = m_country.find(code); it != m_country.end()) consider(it->second);
        }
    }
    if (best == kNone) return std::nullopt;
    return best;
}

}  // namespace orq::routing
