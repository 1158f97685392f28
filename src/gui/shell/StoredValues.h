#pragma once
// The core's stored forms as Qt shows them: texts kept as Latin-1 bytes, colours kept as
// 0x00BBGGRR.

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>

namespace orq::gui {

inline QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

inline QColor storedColour(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

}  // namespace orq::gui
