#pragma once
// Worker notifications delivered as queued calls on the GUI thread.

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "core/UiNotifier.h"

class QObject;

namespace orq::gui {

class GuiUiNotifier : public orq::UiNotifier {
public:
    // Runs on the GUI thread; the answer is what send() returns.
    using Handler = std::function<bool(const ui::Message& message)>;

    // handler runs on context's thread; nothing is delivered once context is gone.
    GuiUiNotifier(QObject* context, Handler handler);

    // Queued to the GUI thread in the order posted; the message (and any record it holds)
    // lives until the handler has run. The repaint notices that requests post by the
    // thousand a second (a new event, in-use marks changed) are the exception: one of each
    // kind at a time, delivered kRepaintMs after the first, so a busy agent wakes the window
    // a few dozen times a second instead of once a request.
    void post(ui::Message message) override;
    static constexpr int kRepaintMs = 50;
    // On the GUI thread: a direct call. Elsewhere: waits for the GUI thread's answer, except
    // once closing has begun (the GUI thread may then be waiting for this very worker).
    bool send(ui::Message message) override;

    void setClosing() { m_closing = true; }
    // The settings' shutdown flag: once set, send() stops waiting for the GUI thread too.
    void watchShutdownFlag(const std::atomic<uint32_t>* flag) { m_shutdownFlag = flag; }

private:
    QPointer<QObject> m_context;
    Handler m_handler;
    std::atomic<bool> m_closing{false};
    const std::atomic<uint32_t>* m_shutdownFlag = nullptr;
    // A repaint notice of each kind is on its way (shared with the queued call).
    std::shared_ptr<std::atomic<bool>> m_repaintPending[2] = {
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false)};

    bool closing() const { return m_closing || (m_shutdownFlag && m_shutdownFlag->load() != 0); }
};

}  // namespace orq::gui
