#pragma once
// What a proxy list looks like at a glance, after a check: how many proxies are GOOD, BAD or
// not known, how many fall in each speed class, their response times and their countries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proxylist/ProxyListRows.h"

namespace orq {

struct ProxyListSummary {
    size_t total = 0;
    size_t good = 0;
    size_t bad = 0;
    size_t other = 0;  // UNKNOWN or being checked
    // Counts by speed class, in speedClasses() order.
    std::vector<size_t> speeds;
    // Response times of the proxies that have one: fastest, median, slowest (ms; 0 if none).
    uint32_t fastestMs = 0, medianMs = 0, slowestMs = 0;
    // Countries as the list shows them, the most frequent first (ties by name, the proxies of no
    // known country last); "" = none known.
    std::vector<std::pair<std::string, size_t>> countries;

    // The speed class texts, from the fastest: HIGH, NORMAL, AVERAGE, LOW, UNKNOWN.
    static const std::vector<std::string>& speedClasses();
    // Of the rows as the page lists them (their own copies of the checked fields).
    static ProxyListSummary of(const std::vector<ProxyRow>& rows);

    // One line: "GOOD 12, BAD 3, UNKNOWN 1 | SPEED HIGH 8, NORMAL 4, AVERAGE 0, LOW 0,
    // UNKNOWN 4 | GERMANY 9, FRANCE 5, BRAZIL 2"; "NO PROXIES LISTED" for none.
    std::string line() const;
    // Every figure, a line each; the `countryLines` most frequent countries.
    std::string details(size_t countryLines = 20) const;
};

}  // namespace orq
