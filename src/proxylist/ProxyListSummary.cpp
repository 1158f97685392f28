#include "proxylist/ProxyListSummary.h"

#include <algorithm>
#include <map>

#include "core/Addresses.h"

namespace orq {

const std::vector<std::string>& ProxyListSummary::speedClasses() {
    static const std::vector<std::string> classes = {
        speedClass(1), speedClass(4000), speedClass(8000), speedClass(12000), speedClass(0)};
    return classes;
}

ProxyListSummary ProxyListSummary::of(const std::vector<ProxyRow>& rows) {
    ProxyListSummary s;
    const auto& classes = speedClasses();
    s.speeds.assign(classes.size(), 0);
    std::vector<uint32_t> times;
    std::map<std::string, size_t> countries;
    for (const ProxyRow& row : rows) {
        ++s.total;
        const uint8_t state = row.checking ? uint8_t(kProxyChecking) : row.proxy->state.load();
        if (state == kProxyGood)
            ++s.good;
        else if (state == kProxyBad)
            ++s.bad;
        else
            ++s.other;
        const uint32_t ms = row.fields.responseTime;
        const std::string speed = speedClass(ms);
        const auto at = std::find(classes.begin(), classes.end(), speed);
        if (at != classes.end()) ++s.speeds[size_t(at - classes.begin())];
        if (ms != 0) times.push_back(ms);
        ++countries[row.location];
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        s.fastestMs = times.front();
        s.medianMs = times[times.size() / 2];
        s.slowestMs = times.back();
    }
    s.countries.assign(countries.begin(), countries.end());
    std::stable_sort(s.countries.begin(), s.countries.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return !a.first.empty() && b.first.empty();
    });
    return s;
}

namespace {
std::string number(size_t n) {
    return groupDigits(std::to_string(n), 3);
}
}  // namespace

std::string ProxyListSummary::line() const {
    if (total == 0) return "NO PROXIES LISTED";
    std::string text =
        "GOOD " + number(good) + ", BAD " + number(bad) + ", UNKNOWN " + number(other) + " | SPEED";
    const auto& classes = speedClasses();
    for (size_t i = 0; i < classes.size() && i < speeds.size(); ++i)
        text += (i ? ", " : " ") + classes[i] + " " + number(speeds[i]);
    // The three countries most proxies are in.
    for (size_t i = 0; i < countries.size() && i < 3; ++i)
        text += (i ? ", " : " | ") +
                (countries[i].first.empty() ? std::string("NOT KNOWN") : countries[i].first) + " " +
                number(countries[i].second);
    return text;
}

std::string ProxyListSummary::details(size_t countryLines) const {
    std::string text = "PROXIES LISTED: " + number(total) + "\n";
    text += "GOOD: " + number(good) + "\nBAD: " + number(bad) + "\nUNKNOWN: " + number(other) +
            "\n\nBY SPEED:\n";
    const auto& classes = speedClasses();
    for (size_t i = 0; i < classes.size() && i < speeds.size(); ++i)
        text += classes[i] + ": " + number(speeds[i]) + "\n";
    if (slowestMs != 0) {
        text += "\nRESPONSE TIME: FASTEST " + number(fastestMs) + " MS, MEDIAN " +
                number(medianMs) + " MS, SLOWEST " + number(slowestMs) + " MS\n";
    }
    text += "\nBY COUNTRY:\n";
    for (size_t i = 0; i < countries.size() && i < countryLines; ++i)
        text += (countries[i].first.empty() ? std::string("NOT KNOWN") : countries[i].first) +
                ": " + number(countries[i].second) + "\n";
    if (countries.size() > countryLines)
        text += "AND " + number(countries.size() - countryLines) + " MORE\n";
    return text;
}

}  // namespace orq
