#pragma once
// One routing rule: which targets it matches (its kind and value) and where they go (its
// action). Rules are written one a line, in the form the rule file and the RULES page show:
//
//     DOMAIN-SUFFIX,example.org,CHAIN:WORK
//     IP-CIDR,192.168.0.0/16,DIRECT
//     DST-PORT,25,BLOCK
//     MATCH,DEFAULT
//
// The kinds and their names are listed once, in kindInfo(); every reader and writer walks it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "routing/IpAddress.h"

namespace orq::routing {

enum class RuleKind : uint8_t {
    Domain,          // the name exactly
    DomainSuffix,    // the name or any name below it
    DomainKeyword,   // the name contains the text
    DomainWildcard,  // the name matches a pattern of '*' (any run) and '?' (one character)
    IpCidr,          // an IPv4 or IPv6 target address inside a prefix
    DstPort,         // a target port or port range
    GeoIp,           // the country of the target address (two-letter code)
    Protocol,        // the client's protocol (HTTP, HTTPS, SOCKS4, SOCKS4A, SOCKS5, SOCKS5AUTH)
    Match,           // every target
};

struct RuleKindInfo {
    RuleKind kind;
    const char* name;   // "DOMAIN-SUFFIX": first field of a rule line
    const char* label;  // "DOMAIN SUFFIX": the RULES page's kind list
    bool hasValue;      // MATCH has none
};
inline constexpr size_t kRuleKindCount = 9;
const std::array<RuleKindInfo, kRuleKindCount>& ruleKinds();
const RuleKindInfo& kindInfo(RuleKind kind);

enum class ActionKind : uint8_t {
    Default,  // the protocol's default chain, as without rules
    Direct,   // straight from this computer
    Block,    // refused in the client's protocol
    Chain,    // the chain of that name
};

struct RuleAction {
    ActionKind kind = ActionKind::Default;
    std::string chainName;  // for Chain only
    bool operator==(const RuleAction&) const = default;
};

// "DEFAULT", "DIRECT", "BLOCK" or "CHAIN:<name>".
std::string actionText(const RuleAction& action);
std::optional<RuleAction> parseAction(std::string_view text, std::string& error);

struct Rule {
    RuleKind kind = RuleKind::Match;
    std::string value;  // as written after normalising: lower case names, "a.b.c.d/n", "80-90"
    RuleAction action;

    // The parsed value, set by parseRule for the kinds that need one.
    IpAddress network;         // IpCidr: the prefix with its host bits cleared
    unsigned prefixBits = 0;   // IpCidr
    uint16_t portLow = 0;      // DstPort
    uint16_t portHigh = 0;     // DstPort
    uint16_t protocolBit = 0;  // Protocol

    bool operator==(const Rule& other) const {
        return kind == other.kind && value == other.value && action == other.action;
    }
};

// A rule from its parts, checked and normalised; nullopt with the reason in `error`.
std::optional<Rule> makeRule(RuleKind kind, std::string_view value, const RuleAction& action,
                             std::string& error);
// A rule line; nullopt with the reason in `error` ("UNKNOWN RULE KIND", ...).
std::optional<Rule> parseRule(std::string_view line, std::string& error);
// The rule as one line, readable by parseRule.
std::string ruleText(const Rule& rule);

// A name as rules compare it: lower case, no trailing dot.
std::string normaliseName(std::string_view name);
// '*' any run of characters (also none), '?' one character; both sides already normalised.
bool wildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace orq::routing
