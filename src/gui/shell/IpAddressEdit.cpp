#include "IpAddressEdit.h"

#include <QStringList>
#include <algorithm>

namespace orq::gui {

namespace {
QString dotted(quint32 a) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}
}  // namespace

std::optional<quint32> parseIpv4(const QString& text) {
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 4) return std::nullopt;
    quint32 address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3) return std::nullopt;
        for (QChar c : part)
            if (c < u'0' || c > u'9') return std::nullopt;
        const int value = part.toInt();
        if (value > 255) return std::nullopt;
        address = address << 8 | quint32(value);
    }
    return address;
}

QValidator::State Ipv4Validator::validate(QString& input, int&) const {
    if (input.isEmpty()) return Intermediate;
    const QStringList parts = input.split(u'.');
    if (parts.size() > 4) return Invalid;
    for (const QString& part : parts) {
        if (part.size() > 3) return Invalid;
        for (QChar c : part)
            if (c < u'0' || c > u'9') return Invalid;
        if (!part.isEmpty() && part.toInt() > 255) return Invalid;
    }
    return parseIpv4(input) ? Acceptable : Intermediate;
}

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new Ipv4Validator(this));
    setPlaceholderText(QStringLiteral("0.0.0.0"));
    // Without a description of its own, assistive tools would read the placeholder as one and
    // report "0.0.0.0" beside the address the field shows.
    setAccessibleDescription(QStringLiteral("FOUR NUMBERS FROM 0 TO 255, PARTED BY DOTS"));
}

bool IpAddressEdit::hasValidAddress() const {
    return text().trimmed().isEmpty() || parseIpv4(text()).has_value();
}

QString IpAddressEdit::address() const {
    return dotted(parseIpv4(text()).value_or(0));
}

void IpAddressEdit::setAddress(const QString& text) {
    setText(dotted(parseIpv4(text).value_or(0)));
}

quint32 IpAddressEdit::value() const {
    const QStringList parts = text().trimmed().split(u'.');
    quint32 address = 0;
    for (int i = 0; i < 4; ++i) {
        const quint32 part = i < parts.size() ? std::min(parts[i].toUInt(), 255u) : 0;
        address = address << 8 | part;
    }
    return address;
}

void IpAddressEdit::setValue(quint32 address) {
    const QString shown = dotted(address);
    if (text() != shown) setText(shown);
}

}  // namespace orq::gui
