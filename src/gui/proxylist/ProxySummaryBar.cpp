#include "gui/proxylist/ProxySummaryBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "gui/shell/StoredValues.h"

namespace orq::gui {

ProxySummaryBar::ProxySummaryBar(QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(QStringLiteral("PROXY LIST SUMMARY"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ProxySummaryBar::sizeHint() const {
    return QSize(300, fontMetrics().height() + 6);
}

void ProxySummaryBar::setSummary(const ProxyListSummary& summary) {
    m_summary = summary;
    const QString line = latin1(summary.line());
    setText(line);
    setToolTip(latin1(summary.details(10)).trimmed());
    setAccessibleDescription(line);
    update();
}

void ProxySummaryBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, palette().color(QPalette::Base));
    const ProxyListSummary& s = m_summary;
    if (s.total > 0) {
        // Muted colours, so the counts written over them stay readable.
        const struct {
            size_t count;
            QColor colour;
        } parts[] = {{s.good, QColor(0x9f, 0xd8, 0x9f)},
                     {s.bad, QColor(0xf0, 0xa0, 0xa0)},
                     {s.other, QColor(0xd8, 0xd8, 0xd8)}};
        double x = r.left();
        for (const auto& part : parts) {
            const double w = double(r.width()) * double(part.count) / double(s.total);
            p.fillRect(QRectF(x, r.top(), w, r.height()), part.colour);
            x += w;
        }
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(QColor(Qt::black));
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width() - 8));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

}  // namespace orq::gui
