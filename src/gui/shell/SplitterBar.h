#pragma once
// The draggable bar between the navigation panel and the pages. While dragging it shows two
// tracking lines, clamped to its limits; releasing reports the offset and moves the bar.

#include <QFrame>
#include <functional>

namespace orq::gui {

class SplitterBar : public QFrame {
    Q_OBJECT
public:
    enum Orientation { kVertical = 1, kHorizontal = 2 };

    // The orientation follows the rectangle: taller than wide is a vertical bar.
    SplitterBar(const QRect& rect, QWidget* parent);

    Orientation orientation() const { return m_orientation; }
    // Range of the centre line in the parent's coordinates; -1 = no limit.
    void setLimits(int lower, int upper);
    int lowerLimit() const { return m_lower; }
    int upperLimit() const { return m_upper; }
    bool dragging() const { return m_dragging; }
    // The tracking position during a drag (parent coordinates of the centre line).

signals:
    // A drag has ended: offset = current position - start position (0 for a plain click).
    void dragEnded(int offset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int clamp(int value) const;
    int centreLine() const;
    void placeTracker();

    bool m_dragging = false;
    Orientation m_orientation = kVertical;
    int m_current = 0;
    int m_lower = -1;
    int m_upper = -1;
    int m_start = 0;
    QWidget* m_tracker = nullptr;
};

}  // namespace orq::gui
