#include "engine/ListenerThread.h"

#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/net/Event.h"

namespace orq::engine {

void ListenerThread::startListening(std::shared_ptr<Event> done) {
    ++m_startsPending;
    post([this, done = std::move(done)] {
        startListener();
        --m_startsPending;
        listener().context().ui.post(ui::ListenerStateChanged{});
        // Whoever waits for this start (Engine::startChains) learns it is done.
        if (done) done->set();
    });
}

void ListenerThread::stopListening() {
    post([this] {
        stopListener();
        listener().context().ui.post(ui::ListenerStateChanged{});
    });
}

void ListenerThread::endAllRequests() {
    post([this] {
        listener().requestList.endAll();
        listener().requestsEnded->set();
    });
}

void ListenerThread::quit() {
    m_quitPosted = true;
    postQuit();
}

}  // namespace orq::engine
