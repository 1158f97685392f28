#include "routing/Rule.h"

#include <algorithm>
#include <charconv>

#include "core/Protocols.h"

namespace orq::routing {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool parseNumber(std::string_view text, unsigned long& value) {
    if (text.empty() || text.size() > 9) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Letters, digits, '-', '_' and '.' (plus '*' and '?' for patterns): what a host name holds.
bool isNameText(std::string_view name, bool pattern) {
    if (name.empty() || name.size() > 253) return false;
    return std::all_of(name.begin(), name.end(), [pattern](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || (pattern && (c == '*' || c == '?'));
    });
}

}  // namespace

const std::array<RuleKindInfo, kRuleKindCount>& ruleKinds() {
    static const std::array<RuleKindInfo, kRuleKindCount> kinds{{
        {RuleKind::Domain, "DOMAIN", "DOMAIN", true},
        {RuleKind::DomainSuffix, "DOMAIN-SUFFIX", "DOMAIN SUFFIX", true},
        {RuleKind::DomainKeyword, "DOMAIN-KEYWORD", "DOMAIN KEYWORD", true},
        {RuleKind::DomainWildcard, "DOMAIN-WILDCARD", "DOMAIN PATTERN", true},
        {RuleKind::IpCidr, "IP-CIDR", "ADDRESS RANGE", true},
        {RuleKind::DstPort, "DST-PORT", "PORT", true},
        {RuleKind::GeoIp, "GEOIP", "COUNTRY", true},
        {RuleKind::Protocol, "PROTOCOL", "CLIENT PROTOCOL", true},
        {RuleKind::Match, "MATCH", "EVERY TARGET", false},
    }};
    return kinds;
}

const RuleKindInfo& kindInfo(RuleKind kind) {
    return ruleKinds()[size_t(kind)];
}

std::string actionText(const RuleAction& action) {
    switch (action.kind) {
        case ActionKind::Default:
            return "DEFAULT";
        case ActionKind::Direct:
            return "DIRECT";
        case ActionKind::Block:
            return "BLOCK";
        case ActionKind::Chain:
            return "CHAIN:" + action.chainName;
    }
    return "DEFAULT";
}

std::optional<RuleAction> parseAction(std::string_view text, std::string& error) {
    text = trim(text);
    std::string word = upper(text.substr(0, std::min<size_t>(text.size(), 6)));
    if (word == "CHAIN:") {
        std::string_view name = trim(text.substr(6));
        if (name.empty()) {
            error = "NO CHAIN NAME";
            return std::nullopt;
        }
        return RuleAction{ActionKind::Chain, std::string(name)};
    }
    std::string all = upper(text);
    if (all == "DEFAULT") return RuleAction{ActionKind::Default, {}};
    if (all == "DIRECT") return RuleAction{ActionKind::Direct, {}};
    if (all == "BLOCK" || all == "REJECT") return RuleAction{ActionKind::Block, {}};
    error = text.empty() ? "NO ACTION" : "UNKNOWN ACTION";
    return std::nullopt;
}

std::string normaliseName(std::string_view name) {
    std::string out(trim(name));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

bool wildcardMatches(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: linear for the patterns users write.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::optional<Rule> makeRule(RuleKind kind, std::string_view valueText, const RuleAction& action,
                             std::string& error) {
    Rule rule;
    rule.kind = kind;
    rule.action = action;
    if (action.kind == ActionKind::Chain && trim(action.chainName).empty()) {
        error = "NO CHAIN NAME";
        return std::nullopt;
    }
    std::string_view value = trim(valueText);
    switch (kind) {
        case RuleKind::Domain:
        case RuleKind::DomainSuffix:
        case RuleKind::DomainKeyword:
        case RuleKind::DomainWildcard: {
            std::string name = normaliseName(value);
            if (kind == RuleKind::DomainSuffix && !name.empty() && name.front() == '.')
                name.erase(0, 1);
            if (!isNameText(name, kind == RuleKind::DomainWildcard)) {
                error = "BAD DOMAIN NAME";
                return std::nullopt;
            }
            rule.value = name;
            break;
        }
        case RuleKind::IpCidr: {
            size_t slash = value.find('/');
            auto address = IpAddress::parse(value.substr(0, slash));
            unsigned long bits = 0;
            bool bitsOk = slash == std::string_view::npos
                              ? (bits = address && address->v4 ? 32 : 128, true)
                              : parseNumber(value.substr(slash + 1), bits);
            if (!address || !bitsOk || bits > (address->v4 ? 32u : 128u)) {
                error = "BAD ADDRESS RANGE";
                return std::nullopt;
            }
            rule.prefixBits = unsigned(bits);
            rule.network = maskAddress(*address, rule.prefixBits);
            rule.value = rule.network.text() + "/" + std::to_string(bits);
            break;
        }
        case RuleKind::DstPort: {
            size_t dash = value.find('-');
            unsigned long low = 0, high = 0;
            bool ok = parseNumber(value.substr(0, dash), low) &&
                      (dash == std::string_view::npos ? (high = low, true)
                                                      : parseNumber(value.substr(dash + 1), high));
            if (!ok || low < 1 || high > 65535 || low > high) {
                error = "BAD PORT";
                return std::nullopt;
            }
            rule.portLow = uint16_t(low);
            rule.portHigh = uint16_t(high);
            rule.value = low == high ? std::to_string(low)
                                     : std::to_string(low) + "-" + std::to_string(high);
            break;
        }
        case RuleKind::GeoIp: {
            std::string code = upper(value);
            if (code.size() != 2 || !std::all_of(code.begin(), code.end(),
                                                 [](char c) { return c >= 'A' && c <= 'Z'; })) {
                error = "BAD COUNTRY CODE";
                return std::nullopt;
            }
            rule.value = code;
            break;
        }
        case RuleKind::Protocol: {
            std::string name = upper(value);
            for (const ProtocolInfo& p : protocols())
                if (name == p.name) rule.protocolBit = p.bit;
            if (!rule.protocolBit) {
                error = "UNKNOWN PROTOCOL";
                return std::nullopt;
            }
            rule.value = name;
            break;
        }
        case RuleKind::Match:
            if (!value.empty()) {
                error = "MATCH TAKES NO VALUE";
                return std::nullopt;
            }
            break;
    }
    return rule;
}

std::optional<Rule> parseRule(std::string_view line, std::string& error) {
    line = trim(line);
    size_t comma = line.find(',');
    std::string kindName = upper(trim(line.substr(0, comma)));
    if (kindName == "IP-CIDR6") kindName = "IP-CIDR";
    const RuleKindInfo* info = nullptr;
    for (const RuleKindInfo& k : ruleKinds())
        if (kindName == k.name) info = &k;
    if (!info) {
        error = "UNKNOWN RULE KIND";
        return std::nullopt;
    }
    if (comma == std::string_view::npos) {
        error = "NO ACTION";
        return std::nullopt;
    }
    std::string_view rest = line.substr(comma + 1);
    std::string_view value;
    if (info->hasValue) {
        size_t second = rest.find(',');
        if (second == std::string_view::npos) {
            error = "NO ACTION";
            return std::nullopt;
        }
        value = rest.substr(0, second);
        rest = rest.substr(second + 1);
    }
    // The action is the rest of the line, so a chain name may hold commas.
    auto action = parseAction(rest, error);
    if (!action) return std::nullopt;
    return makeRule(info->kind, value, *action, error);
}

std::string ruleText(const Rule& rule) {
    std::string text = kindInfo(rule.kind).name;
    if (kindInfo(rule.kind).hasValue) text += "," + rule.value;
    return text + "," + actionText(rule.action);
}

}  // namespace orq::routing
