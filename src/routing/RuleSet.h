#pragma once
// The rule list compiled for the request path: which rule, first in list order, matches a
// target. Names are looked up by exact name and by each of their parent names in hash tables,
// addresses by one table per prefix length in use, so a block list of tens of thousands of
// domains costs a handful of lookups per request rather than a scan. Keywords, patterns and
// port ranges are scanned (lists of them are short), stopping at the best match found so far.
//
// A set is built once and then only read; a new rule list means a new set, swapped in whole
// by its owner, so readers never lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "routing/IpAddress.h"
#include "routing/Rule.h"

namespace orq::routing {

// What a request asks for, as far as rules look at it.
struct RuleTarget {
    std::string name;                  // a host name, normalised; empty for an address target
    std::optional<IpAddress> address;  // the address target, or the name's address when resolved
    uint16_t port = 0;
    uint16_t protocolBit = 0;  // the client's protocol (core/Protocols.h bits)
};

// The two-letter country of an address, empty when unknown.
using CountryOf = std::function<std::string(const IpAddress&)>;

class RuleSet {
public:
    RuleSet() = default;
    explicit RuleSet(std::vector<Rule> rules, CountryOf countryOf = {});

    bool empty() const { return m_rules.empty(); }
    size_t size() const { return m_rules.size(); }
    const Rule& rule(size_t index) const { return m_rules[index]; }

    // The index of the first rule from `from` on that matches, or nullopt (then the target goes
    // as without rules). A caller that cannot use the rule found (a chain that does not serve
    // the client's protocol) asks again from the rule after it.
    std::optional<size_t> match(const RuleTarget& target, size_t from = 0) const;
    // Counts one request routed by the rule (the RULES page's hit count).
    void countHit(size_t index) const { m_hits[index].fetch_add(1, std::memory_order_relaxed); }
    uint64_t hits(size_t index) const { return m_hits[index].load(std::memory_order_relaxed); }
    // Carries the hit counts of an earlier set over to the same rules of this one, so an edit
    // of one rule leaves the others' counts as they were.
    void takeHitsFrom(const RuleSet& earlier);

    // Whether some rule looks at the target's name, address or port: when none does, the
    // route can be chosen before the client has named its target.
    bool needsTarget() const { return m_needsTarget; }
    // Whether some rule looks at an address (IP-CIDR, GEOIP): only then is resolving a name
    // for rules worth its time.
    bool needsAddress() const { return m_needsAddress; }

private:
    struct AddressKeyHash {
        size_t operator()(const std::array<uint8_t, 16>& bytes) const;
    };
    // Lets a table of names be searched with a string_view, without a copy per lookup.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };
    // Every rule of a key, in list order (nearly always one).
    using Indexes = std::vector<uint32_t>;
    using NameTable = std::unordered_map<std::string, Indexes, NameHash, std::equal_to<>>;
    struct PrefixTable {
        bool v4;
        unsigned bits;  // of the address's own family
        std::unordered_map<std::array<uint8_t, 16>, Indexes, AddressKeyHash> networks;
    };
    using Index = uint32_t;
    static constexpr Index kNone = UINT32_MAX;
    // The first index of the list that is at least `from`, or kNone.
    static Index firstFrom(const Indexes& indexes, Index from);

    std::vector<Rule> m_rules;
    std::unique_ptr<std::atomic<uint64_t>[]> m_hits;
    CountryOf m_countryOf;

    NameTable m_exact;
    NameTable m_suffix;
    NameTable m_country;
    std::vector<PrefixTable> m_prefixes;  // one per family and prefix length in use
    std::vector<Index> m_scanned;         // keywords, patterns, ports: in list order
    Indexes m_protocol[16];               // PROTOCOL rules per protocol bit position
    Indexes m_match;
    bool m_needsTarget = false;
    bool m_needsAddress = false;
};

}  // namespace orq::routing
