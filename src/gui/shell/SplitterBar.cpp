#include "SplitterBar.h"

#include <QMouseEvent>
#include <QPainter>

namespace orq::gui {

namespace {
// Two light grey lines, one pixel before and one after the tracking position.
class TrackingLines : public QWidget {
public:
    TrackingLines(bool vertical, QWidget* parent) : QWidget(parent), m_vertical(vertical) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(0x80, 0x80, 0x80));
        if (m_vertical) {
            p.drawLine(0, 0, 0, height());
            p.drawLine(2, 0, 2, height());
        } else {
            p.drawLine(0, 0, width(), 0);
            p.drawLine(0, 2, width(), 2);
        }
    }

private:
    bool m_vertical;
};
}  // namespace

SplitterBar::SplitterBar(const QRect& rect, QWidget* parent) : QFrame(parent) {
    setGeometry(rect);
    m_orientation = rect.height() > rect.width() ? kVertical : kHorizontal;
    setCursor(m_orientation == kVertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    m_tracker = new TrackingLines(m_orientation == kVertical, parent);
}

void SplitterBar::setLimits(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

int SplitterBar::clamp(int value) const {
    if (m_lower != -1 && value < m_lower) value = m_lower;
    if (m_upper != -1 && value > m_upper) value = m_upper;
    return value;
}

int SplitterBar::centreLine() const {
    const QRect g = geometry();
    return m_orientation == kVertical ? g.left() + g.width() / 2 : g.top() + g.height() / 2;
}

void SplitterBar::placeTracker() {
    const QRect g = geometry();
    if (m_orientation == kVertical)
        m_tracker->setGeometry(m_current - 1, g.top(), 3, g.height());
    else
        m_tracker->setGeometry(g.left(), m_current - 1, g.width(), 3);
    m_tracker->show();
    m_tracker->raise();
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    m_start = m_current = centreLine();
    placeTracker();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const QPoint inParent = mapToParent(event->position().toPoint());
    m_current = clamp(m_orientation == kVertical ? inParent.x() : inParent.y());
    placeTracker();
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    m_dragging = false;
    m_tracker->hide();
    const int offset = m_current - m_start;
    QRect g = geometry();
    if (m_orientation == kVertical)
        g.moveLeft(m_current - g.width() / 2);
    else
        g.moveTop(m_current - g.height() / 2);
    setGeometry(g);
    emit dragEnded(offset);
}

void SplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace orq::gui
