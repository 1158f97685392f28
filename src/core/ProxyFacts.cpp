#include "core/ProxyFacts.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "core/Records.h"

namespace orq {

void ProxyFacts::add(const CheckResult& result) {
    history.push_back(result);
    if (history.size() > kHistoryLength)
        history.erase(history.begin(), history.end() - std::ptrdiff_t(kHistoryLength));
}

int ProxyFacts::uptimePercent() const {
    if (history.empty()) return -1;
    size_t good = 0;
    for (const CheckResult& r : history) good += r.good;
    return int((good * 100 + history.size() / 2) / history.size());
}

size_t ProxyFacts::badInARow() const {
    size_t n = 0;
    for (auto it = history.rbegin(); it != history.rend() && !it->good; ++it) ++n;
    return n;
}

std::string factsKey(const std::string& host, uint32_t port) {
    return host + ":" + std::to_string(port);
}

std::string siteResultText(SiteResult site, int status) {
    switch (site) {
        case SiteResult::Ok:
            return "OK";
        case SiteResult::Blocked:
            return "BLOCKED (HTTP " + std::to_string(status) + ")";
        case SiteResult::Captcha:
            return "CAPTCHA";
        case SiteResult::NoAnswer:
            return "NO ANSWER";
        default:
            return {};
    }
}

std::string uptimeText(const ProxyFacts& facts) {
    const int percent = facts.uptimePercent();
    return percent < 0 ? std::string() : std::to_string(percent) + "%";
}

bool isGateway(const Proxy& proxy, const ProxyFacts& facts) {
    return !facts.exitAddress.empty() && facts.exitAddress != proxy.host;
}

namespace {

std::string timeText(int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    if (!::localtime_r(&t, &tm)) return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

}  // namespace

namespace {

bool countriesDisagree(const ProxyFacts& facts) {
    return !facts.reportedCountry.empty() && !facts.exitCountry.empty() &&
           facts.reportedCountry != facts.exitCountry;
}

}  // namespace

std::string checkFactsText(const Proxy& proxy, const ProxyFacts& facts) {
    std::string text;
    auto line = [&](const std::string& l) {
        if (!text.empty()) text += "\n";
        text += l;
    };
    if (facts.speedKiBs > 0) line("speed: " + std::to_string(facts.speedKiBs) + " KB/S");
    if (facts.site != SiteResult::Unknown)
        line("site: " + siteResultText(facts.site, facts.siteStatus));
    if (isGateway(proxy, facts)) {
        std::string l = "gateway, exit address: " + facts.exitAddress;
        if (!facts.exitCountry.empty()) l += " (" + facts.exitCountry + ")";
        line(l);
    }
    if (countriesDisagree(facts))
        line("country: " + facts.reportedCountry + " by the checker script, " + facts.exitCountry +
             " by the local database");
    return text;
}

std::string historySparkline(const std::vector<CheckResult>& history) {
    static const char* const kBars[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                        "\u2585", "\u2586", "\u2587", "\u2588"};
    uint32_t fastest = UINT32_MAX, slowest = 0;
    for (const CheckResult& r : history) {
        if (!r.good) continue;
        fastest = std::min(fastest, r.responseMs);
        slowest = std::max(slowest, r.responseMs);
    }
    std::string line;
    for (const CheckResult& r : history) {
        if (!r.good) {
            line += 'x';
            continue;
        }
        const uint32_t span = slowest - fastest;
        const size_t level = span == 0 ? 0 : size_t(uint64_t(r.responseMs - fastest) * 7 / span);
        line += kBars[level];
    }
    return line;
}

std::string factsTooltip(const Proxy& proxy, const ProxyFacts& facts) {
    std::string text;
    auto line = [&](const std::string& l) {
        if (!text.empty()) text += "\n";
        text += l;
    };
    if (facts.speedKiBs > 0) line("SPEED: " + std::to_string(facts.speedKiBs) + " KB/S");
    if (facts.site != SiteResult::Unknown)
        line("SITE: " + siteResultText(facts.site, facts.siteStatus));
    if (!facts.exitAddress.empty()) {
        std::string exit =
            (isGateway(proxy, facts) ? "GATEWAY, EXIT ADDRESS: " : "EXIT ADDRESS: ") +
            facts.exitAddress;
        if (!facts.exitCountry.empty()) exit += " (" + facts.exitCountry + ")";
        line(exit);
    }
    if (countriesDisagree(facts))
        line("COUNTRY: SCRIPT SAYS " + facts.reportedCountry + ", LOCAL DATABASE SAYS " +
             facts.exitCountry);
    if (!facts.history.empty()) {
        line("UPTIME: " + uptimeText(facts) + " OF THE LAST " +
             std::to_string(facts.history.size()) + " CHECKS");
        for (auto it = facts.history.rbegin(); it != facts.history.rend(); ++it) {
            std::string l = timeText(it->when) + "  " + (it->good ? "GOOD" : "BAD");
            if (it->good && it->responseMs > 0) l += ", " + std::to_string(it->responseMs) + " MS";
            if (it->speedKiBs > 0) l += ", " + std::to_string(it->speedKiBs) + " KB/S";
            line(l);
        }
    }
    return text;
}

}  // namespace orq
