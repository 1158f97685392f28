#include "checking/ChainHealth.h"

#include <algorithm>
#include <ctime>

namespace orq::checking {

std::optional<int64_t> fastestScore(const ChainHealth& health) {
    if (!health.passed) return std::nullopt;
    // A measured speed says more than a connect time: it wins over any walk alone.
    constexpr int64_t kMeasured = int64_t(1) << 40;
    if (health.speedMeasured) return kMeasured + health.speedKiBs;
    return -int64_t(health.latencyMs);
}

std::string healthText(const ChainHealth& health) {
    char when[16] = "";
    const std::time_t t = static_cast<std::time_t>(health.checkedAt);
    std::tm local{};
    if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%H:%M:%S", &local);
    std::string text = health.background ? "LAST BACKGROUND CHECK " : "LAST CHECK ";
    text += when;
    text += ": ";
    if (!health.passed) return text + "FAILED";
    text += std::to_string(health.latencyMs) + " MS";
    if (health.speedMeasured)
        text += ", " + std::to_string(health.speedKiBs) + " KIB/S";
    else if (!health.speedFailure.empty())
        text += ", SPEED TEST FAILED (" + health.speedFailure + ")";
    if (health.site.kind != SiteVerdict::Kind::None)
        text += ", TEST SITE " + siteVerdictText(health.site);
    return text;
}

void ChainHealthBook::record(const ChainPtr& chain, ChainHealth health) {
    std::lock_guard lock(m_mutex);
    // Results of chains that are gone are dropped on the way.
    std::erase_if(m_results, [&](const auto& e) {
        const ChainPtr c = e.first.lock();
        return !c || c == chain;
    });
    m_results.emplace_back(chain, std::move(health));
}

std::optional<ChainHealth> ChainHealthBook::find(const Chain& chain) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [weak, health] : m_results)
        if (const ChainPtr c = weak.lock(); c.get() == &chain) return health;
    return std::nullopt;
}

}  // namespace orq::checking
