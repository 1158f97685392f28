#include "routing/PacFile.h"

#include <optional>

namespace orq::routing {

namespace {

// The condition of a rule in PAC JavaScript, or nullopt when a browser cannot test it as
// the agent does. Values were checked when the rule was read: names hold only letters,
// digits, '-', '_', '.', '*' and '?', so they need no escaping inside quotes.
std::optional<std::string> condition(const Rule& rule) {
    const std::string v = "\"" + rule.value + "\"";
    switch (rule.kind) {
        case RuleKind::Domain:
            return "!ip && host == " + v;
        case RuleKind::DomainSuffix:
            return "!ip && (host == " + v + " || dnsDomainIs(host, \"." + rule.value + "\"))";
        case RuleKind::DomainKeyword:
            return "!ip && host.indexOf(" + v + ") >= 0";
        case RuleKind::DomainWildcard:
            return "!ip && shExpMatch(host, " + v + ")";
        case RuleKind::IpCidr: {
            if (!rule.network.v4) return std::nullopt;
            const uint32_t mask =
                rule.prefixBits == 0 ? 0 : uint32_t(0xFFFFFFFFu << (32 - rule.prefixBits));
            const IpAddress maskAddress = IpAddress::fromV4(mask);
            return "ip && isInNet(host, \"" + rule.network.text() + "\", \"" + maskAddress.text() +
                   "\")";
        }
        case RuleKind::DstPort:
            return "port >= " + std::to_string(rule.portLow) +
                   " && port <= " + std::to_string(rule.portHigh);
        case RuleKind::Match:
            return "true";
        case RuleKind::GeoIp:
        case RuleKind::Protocol:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool isPacFileRequest(std::string_view request) {
    const std::string_view line = request.substr(0, request.find('\n'));
    constexpr std::string_view kStart = "GET /proxy.pac";
    if (line.substr(0, kStart.size()) != kStart) return false;
    const std::string_view rest = line.substr(kStart.size());
    return rest.substr(0, 6) == " HTTP/" || rest.substr(0, 1) == "?";
}

std::string pacFileText(const RuleSet& rules, const std::string& proxyHost, uint32_t port) {
    const std::string agent = "PROXY " + proxyHost + ":" + std::to_string(port) + "; SOCKS5 " +
                              proxyHost + ":" + std::to_string(port);
    std::string text =
        "// Made by ORVANDELQUISTRAM from its rules: DIRECT rules go direct, the rest to the "
        "agent.\n"
        "function FindProxyForURL(url, host) {\n"
        "    var agent = \"" +
        agent +
        "\";\n"
        "    var ip = /^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$/.test(host);\n"
        "    var m = "
        "/^[a-z]+:\\/\\/(?:[^\\/@]*@)?(?:\\[[^\\]]*\\]|[^\\/:]*):([0-9]+)/i.exec(url);\n"
        "    var port = m ? parseInt(m[1], 10) : (url.substring(0, 6) == \"https:\" ? 443 : 80);\n";
    // Rules after the last DIRECT one cannot send anything direct.
    size_t end = 0;
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules.rule(i).action.kind == ActionKind::Direct) end = i + 1;
    for (size_t i = 0; i < end; ++i) {
        const Rule& rule = rules.rule(i);
        auto test = condition(rule);
        if (!test) break;
        const bool direct = rule.action.kind == ActionKind::Direct;
        text += "    if (" + *test + ") return " + (direct ? "\"DIRECT\"" : "agent") + ";\n";
    }
    text += "    return agent;\n}\n";
    return text;
}

}  // namespace orq::routing
