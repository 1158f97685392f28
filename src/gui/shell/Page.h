#pragma once
// A page of the right panel: created once with the main window, identified by the navigation
// item that selects it, with the minimum client size the window keeps while it shows.

#include <QSize>
#include <QWidget>
#include <memory>

#include "core/UiNotifier.h"

namespace orq::gui {

// The pages, one each; the navigation items carry them.
enum class PageId {
    Settings,
    BrowserSettings,
    ProxyList,
    ProxyFinder,
    Scheduler,
    CheckerSettings,
    Chains,
    Rules,
    ChainSettings,
    Log,
    Traffic,
    LogSettings,
    Help,
    About,
};

class Page : public QWidget {
    Q_OBJECT
public:
    Page(PageId id, QSize minimumSize, QWidget* parent = nullptr)
        : QWidget(parent), m_id(id), m_minimum(minimumSize) {}

    PageId pageId() const { return m_id; }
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
    // A dialog of the page as its command would open it, for the screenshot tour; none by
    // default.
    virtual std::unique_ptr<QWidget> sampleDialog() { return nullptr; }

private:
    PageId m_id;
    QSize m_minimum;
};

}  // namespace orq::gui
