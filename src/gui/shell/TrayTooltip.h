#pragma once
// The tray tooltip: program name, this computer's address and the traffic totals.

#include <QString>
#include <string>
#include <vector>

namespace orq {
class CSettings;
}

namespace orq::gui {

inline constexpr int kTooltipCapacity = 127;

// "1234567" -> "1 234 567": a space before every full group of three from the right.
std::string groupDigits(const std::string& digits, size_t group = 3);

QString trayTooltipText(const std::vector<std::string>& allLocal,
                        const std::vector<std::string>& publicLocal, uint32_t sent,
                        uint32_t received);
QString trayTooltipText(const CSettings& settings);

}  // namespace orq::gui
