#include "routing/DomainListImport.h"

#include <unordered_set>

#include "routing/IpAddress.h"

namespace orq::routing {

namespace {

std::string_view trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isHostsFileOwnName(std::string_view name) {
    static const std::unordered_set<std::string_view> kNames = {
        "localhost",     "localhost.localdomain", "local",        "broadcasthost",
        "ip6-localhost", "ip6-loopback",          "ip6-localnet", "ip6-mcastprefix",
        "ip6-allnodes",  "ip6-allrouters",        "ip6-allhosts", "0.0.0.0"};
    return kNames.count(name) != 0;
}

}  // namespace

DomainListResult readDomainList(std::string_view text, const RuleAction& action) {
    DomainListResult result;
    std::unordered_set<std::string> seen;
    auto skip = [&result](std::string_view line) {
        if (result.skipped++ == 0) result.firstSkipped = std::string(line);
    };
    auto add = [&](RuleKind kind, std::string_view name, std::string_view line) {
        std::string error;
        auto rule = makeRule(kind, name, action, error);
        if (!rule) return skip(line);
        if (!seen.insert(std::string(kindInfo(kind).name) + rule->value).second) {
            ++result.duplicates;
            return;
        }
        result.rules.push_back(std::move(*rule));
    };

    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        std::string_view line = trim(raw);
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = trim(line.substr(0, hash));
        if (line.empty() || line.front() == '!' || line.front() == '[') continue;

        if (line.substr(0, 2) == "||") {
            std::string_view name = line.substr(2);
            if (!name.empty() && name.back() == '^') name.remove_suffix(1);
            if (name.find_first_of("^$/|*") != std::string_view::npos) {
                skip(raw);
                continue;
            }
            add(RuleKind::DomainSuffix, name, raw);
            continue;
        }
        if (line.substr(0, 2) == "@@") {
            skip(raw);
            continue;
        }

        size_t space = line.find_first_of(" \t");
        if (space != std::string_view::npos) {
            // A hosts-file line: an address, then one or more names.
            if (!IpAddress::parse(line.substr(0, space))) {
                skip(raw);
                continue;
            }
            std::string_view names = trim(line.substr(space));
            while (!names.empty()) {
                size_t gap = names.find_first_of(" \t");
                std::string name = normaliseName(names.substr(0, gap));
                if (!isHostsFileOwnName(name)) add(RuleKind::Domain, name, raw);
                names =
                    gap == std::string_view::npos ? std::string_view() : trim(names.substr(gap));
            }
            continue;
        }

        std::string_view name = line;
        if (name.substr(0, 2) == "*." || name.substr(0, 2) == "+.") name.remove_prefix(2);
        if (!name.empty() && name.front() == '.') name.remove_prefix(1);
        if (IpAddress::parse(name) || isHostsFileOwnName(normaliseName(name))) {
            skip(raw);
            continue;
        }
        add(RuleKind::DomainSuffix, name, raw);
    }
    return result;
}

}  // namespace orq::routing
