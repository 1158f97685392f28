#include "gui/shell/TrafficChart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace orq::gui {

TrafficChart::TrafficChart(const QString& title, ValueText valueText, QWidget* parent)
    : QWidget(parent), m_title(title), m_valueText(std::move(valueText)) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Drawn over its whole area every time.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double TrafficChart::roundedScale(double highest, bool bytes) {
    if (!(highest > 0)) return 1;
    if (bytes && highest >= 1024) return 1024 * roundedScale(highest / 1024, true);
    const double power = std::pow(10.0, std::floor(std::log10(highest)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (highest <= step * power) return step * power;
    return 10 * power;
}

void TrafficChart::setSeries(std::vector<Series> series, size_t capacity) {
    m_series = std::move(series);
    m_capacity = std::max<size_t>(capacity, 2);
    double highest = 0;
    for (const Series& s : m_series)
        for (const double v : s.values) highest = std::max(highest, v);
    m_top = roundedScale(highest, m_bytes);
    update();
}

void TrafficChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QFontMetrics fm = fontMetrics();
    const int textHeight = fm.height();
    const QRectF plot = QRectF(rect()).adjusted(1, textHeight + 2, -1, -1);

    // Grid: quarters of the scale.
    p.setPen(QPen(pal.color(QPalette::Mid), 0, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        const double y = plot.top() + plot.height() * i / 4.0;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    const double step = plot.width() / double(m_capacity - 1);
    for (size_t n = 0; n < m_series.size(); ++n) {
        const Series& s = m_series[n];
        if (s.values.empty()) continue;
        const size_t count = std::min(s.values.size(), m_capacity);
        const size_t first = s.values.size() - count;
        QPolygonF line;
        line.reserve(int(count) + 2);
        for (size_t i = 0; i < count; ++i) {
            const double x = plot.right() - double(count - 1 - i) * step;
            const double y =
                plot.bottom() - plot.height() * std::min(1.0, s.values[first + i] / m_top);
            line << QPointF(x, y);
        }
        if (n == 0) {
            // The first series is filled below its line, the others drawn over it. Neither the
            // fill nor the thin lines need antialiasing: a redraw stays a fraction of a ms.
            QColor fill = s.colour;
            fill.setAlpha(50);
            line << QPointF(line.last().x(), plot.bottom())
                 << QPointF(line.first().x(), plot.bottom());
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(line);
            line.resize(line.size() - 2);
        }
        p.setBrush(Qt::NoBrush);
        QPen pen(s.colour, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawPolyline(line);
    }

    // Title and scale on the left, the legend on the right, above the plot.
    p.setPen(pal.color(QPalette::Text));
    const QString scale = m_valueText ? m_valueText(m_top) : QString::number(m_top);
    p.drawText(QRectF(4, 0, width() - 8, textHeight + 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 (SCALE %2)").arg(m_title, scale));
    int x = width() - 4;
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        if (m_series.size() < 2) break;
        const int w = fm.horizontalAdvance(it->name);
        x -= w;
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRect(x, 0, w, textHeight + 2), Qt::AlignVCenter, it->name);
        x -= 16;
        p.fillRect(QRect(x, (textHeight + 2) / 2 - 2, 12, 4), it->colour);
        x -= 10;
    }
}

}  // namespace orq::gui
