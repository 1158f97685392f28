#pragma once
// A page of the right panel: created once with the main window, identified by the navigation
// item number that selects it, with the minimum client size the window keeps while it shows.

#include <QSize>
#include <QWidget>

#include "core/UiNotifier.h"

namespace orq::gui {

// Page numbers (navigation item data).
inline constexpr int kPageProxyList = 352;
inline constexpr int kPageLog = 353;
inline constexpr int kPageSettings = 354;
inline constexpr int kPageChainSettings = 355;
inline constexpr int kPageScheduler = 356;
inline constexpr int kPageCheckerSettings = 357;
inline constexpr int kPageLogSettings = 358;
inline constexpr int kPageBrowserSettings = 359;
inline constexpr int kPageChains = 361;
inline constexpr int kPageHelp = 385;
inline constexpr int kPageAbout = 387;
inline constexpr int kPageProxyFinder = 388;
inline constexpr int kPageRules = 362;
inline constexpr int kPageTraffic = 363;

class Page : public QWidget {
    Q_OBJECT
public:
    Page(int number, QSize minimumSize, QWidget* parent = nullptr)
        : QWidget(parent), m_number(number), m_minimum(minimumSize) {}

    int pageNumber() const { return m_number; }
    // The declared minimum, grown to what the page's own layout needs for its texts in the
    // font in use.
    QSize minimumPageSize() const { return m_minimum.expandedTo(minimumSizeHint()); }
    QSize declaredMinimum() const { return m_minimum; }

    // Asked before another page is shown and before the window hides; may ask the user.
    virtual bool mayLeave() { return true; }
    // A worker's message relayed by the main window: repaints only while the page is visible,
    // the progress of the page's own work (checks, updates) whether it is shown or not.
    virtual void handleMessage(const ui::Message& message) { (void)message; }
    // Shutdown: the page's checks and updates end, and the page waits for them.
    virtual void stopWorkAndWait() {}

private:
    int m_number;
    QSize m_minimum;
};

}  // namespace orq::gui
