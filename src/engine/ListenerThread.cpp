#include "engine/ListenerThread.h"

#include "core/Messages.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "engine/Event.h"
#include "engine/RequestThread.h"

namespace orq::engine {

void ListenerThread::onMessage(const ThreadMessage& message) {
    Listener& l = listener();
    auto request = std::static_pointer_cast<RequestThread>(message.object);
    switch (message.id) {
        case TM_START:
            startListener();
            l.context().ui.post(ui::ListenerStateChanged{});
            // Whoever waits for this start (Engine::startChains) learns it is done.
            if (message.object) std::static_pointer_cast<Event>(message.object)->set();
            break;
        case TM_STOP:
            stopListener();
            l.context().ui.post(ui::ListenerStateChanged{});
            break;
        case TM_END_REQUEST:
            l.endRequest(request, true);
            break;
        case TM_DISPATCH:
            if (request && !l.dispatch(request) && !l.context().settings.shuttingDown()) {
                l.endRequest(request, true);
            }
            break;
        case TM_END_ALL_REQUESTS:
            l.requestList.endAll();
            l.requestsEnded->set();
            break;
        default:
            onOtherMessage(message);
            break;
    }
}

}  // namespace orq::engine
