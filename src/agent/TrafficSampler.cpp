#include "agent/TrafficSampler.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "core/Addresses.h"

namespace orq::agent {

void TrafficSampler::sample(int64_t nowMs, const std::vector<TrafficSource>& sources) {
    std::set<int> given;
    for (const TrafficSource& s : sources) {
        m_histories[s.key].add(nowMs, s.totals);
        given.insert(s.key);
    }
    for (auto it = m_histories.begin(); it != m_histories.end();)
        it = given.count(it->first) ? std::next(it) : m_histories.erase(it);
    m_sources = sources;
    ++m_samples;
}

const TrafficHistory* TrafficSampler::history(int key) const {
    const auto it = m_histories.find(key);
    return it == m_histories.end() ? nullptr : &it->second;
}

std::string byteRateText(double bytesPerSecond) {
    static const char* const kUnits[] = {"B/S", "KB/S", "MB/S", "GB/S", "TB/S"};
    double value = std::max(0.0, bytesPerSecond);
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0 || value >= 100.0)
        std::snprintf(text, sizeof text, "%.0f %s", std::floor(value + 0.5), kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string countText(double value) {
    value = std::max(0.0, value);
    // Tenths for small rates, but a whole number stays whole ("2", not "2.0").
    if (value > 0 && value < 9.95 && std::floor(value) != value) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", value);
        return text;
    }
    return groupDigits(std::to_string(std::llround(value)), 3);
}

}  // namespace orq::agent
