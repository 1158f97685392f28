#pragma once
// A small live chart drawn with QPainter: one or two series over time, the newest value at the
// right edge, on a scale rounded up from the highest value shown. Light enough to be redrawn
// every second: no scene, no items, one polyline per series. Its text equivalent (current and
// peak values) is the page's labels; the chart carries the same as its accessible description.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace orq::gui {

class TrafficChart : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name;
        QColor colour;
        std::vector<double> values;  // oldest first
    };
    using ValueText = std::function<QString(double)>;

    TrafficChart(const QString& title, ValueText valueText, QWidget* parent = nullptr);

    // capacity: how many points the width stands for (the newest is at the right edge).
    void setSeries(std::vector<Series> series, size_t capacity);
    const std::vector<Series>& series() const { return m_series; }
    // Bytes: the scale rounds within 1024-steps (KB, MB), as their texts count.
    void setByteScale(bool bytes) { m_bytes = bytes; }
    // The value at the top of the scale: the highest shown, rounded up to 1, 2 or 5 times a
    // power of ten (of a power of 1024 for bytes); 1 when everything is 0.
    double scaleTop() const { return m_top; }
    static double roundedScale(double highest, bool bytes = false);

    QSize minimumSizeHint() const override { return QSize(220, 70); }
    QSize sizeHint() const override { return QSize(480, 110); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    ValueText m_valueText;
    std::vector<Series> m_series;
    size_t m_capacity = 1;
    double m_top = 1;
    bool m_bytes = false;
};

}  // namespace orq::gui
