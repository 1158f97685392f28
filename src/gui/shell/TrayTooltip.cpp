#include "TrayTooltip.h"

#include "core/Settings.h"

namespace orq::gui {

std::string groupDigits(const std::string& digits, size_t group) {
    if (group == 0) return digits;
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % group == 0) out.push_back(' ');
        out.push_back(digits[i]);
    }
    return out;
}

QString trayTooltipText(const std::vector<std::string>& allLocal,
                        const std::vector<std::string>& publicLocal, uint32_t sent,
                        uint32_t received) {
    std::string text = "ORVANDELQUISTRAM\n";
    if (!publicLocal.empty()) {
        text += "YOUR PUBLIC IP: " + publicLocal.front() + "\n\n";
    } else if (allLocal.size() >= 2) {
        text += "LOCAL IP: " + allLocal[1] + "\n\n";
    } else if (allLocal.size() == 1) {
        text += "LOCAL IP: " + allLocal[0] + "\n\n";
    }
    text += "SENT: " + groupDigits(std::to_string(sent)) + " bytes\n";
    text += "RECEIVED: " + groupDigits(std::to_string(received)) + " bytes";
    if (text.size() > size_t(kTooltipCapacity)) text.resize(size_t(kTooltipCapacity));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString trayTooltipText(const CSettings& settings) {
    return trayTooltipText(settings.allLocalAddresses.get(), settings.publicLocalAddresses.get(),
                           settings.traffic[kTrafficTotal].sent,
                           settings.traffic[kTrafficTotal].received);
}

}  // namespace orq::gui
