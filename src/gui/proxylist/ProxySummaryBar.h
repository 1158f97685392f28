#pragma once
// The proxy list at a glance, in the page's top row: a bar split by state (GOOD, BAD, not
// known) with the counts by state and speed class written over it. A click (or Space) shows
// every figure, the response times and the countries too.

#include <QAbstractButton>

#include "proxylist/ProxyListSummary.h"

namespace orq::gui {

class ProxySummaryBar : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProxySummaryBar(QWidget* parent = nullptr);

    void setSummary(const ProxyListSummary& summary);
    const ProxyListSummary& summary() const { return m_summary; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProxyListSummary m_summary;
};

}  // namespace orq::gui
