#include "GuiUiNotifier.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orq::gui {

GuiUiNotifier::GuiUiNotifier(QObject* context, Handler handler)
    : m_context(context), m_handler(std::move(handler)) {}

void GuiUiNotifier::post(ui::Message message) {
    QObject* context = m_context.data();
    if (!context) return;
    Handler handler = m_handler;
    const int repaint = std::holds_alternative<ui::NewEventShown>(message)       ? 0
                        : std::holds_alternative<ui::InUseMarksChanged>(message) ? 1
                                                                                 : -1;
    if (repaint >= 0) {
        auto pending = m_repaintPending[repaint];
        if (pending->exchange(true)) return;  // the one on its way repaints for this one too
        QMetaObject::invokeMethod(
            context,
            [context, handler, pending, message = std::move(message)] {
                QTimer::singleShot(kRepaintMs, context, [handler, pending, message] {
                    pending->store(false);
                    handler(message);
                });
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        context, [handler, message = std::move(message)] { handler(message); },
        Qt::QueuedConnection);
}

bool GuiUiNotifier::send(ui::Message message) {
    QObject* context = m_context.data();
    if (!context) return false;
    if (QThread::currentThread() == context->thread()) return m_handler(message);
    if (closing()) return false;

    struct Reply {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        bool value = false;
    };
    auto reply = std::make_shared<Reply>();
    Handler handler = m_handler;
    QMetaObject::invokeMethod(
        context,
        [handler, message = std::move(message), reply] {
            const bool value = handler(message);
            std::lock_guard lock(reply->mutex);
            reply->value = value;
            reply->ready = true;
            reply->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(reply->mutex);
    // Waits in slices so that a shutdown beginning meanwhile releases this worker.
    while (!reply->ready) {
        if (closing()) return false;
        reply->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return reply->value;
}

}  // namespace orq::gui
