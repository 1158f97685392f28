#pragma once
// The listener of the listen port, with the main dispatch: refuses requests while the agent
// is OFF or a protocol's server is switched off, and otherwise routes each request to the
// default chain of its protocol or, when none runs, lets the request connect directly.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/ChainSelection.h"
#include "engine/Listener.h"

namespace orq::routing {
class RuleSet;
}

namespace orq::engine {

class MainListener : public Listener {
public:
    MainListener(EngineContext& context, std::shared_ptr<ListenerFields> fields);

    bool dispatch(const std::shared_ptr<RequestThread>& request) override;

    // The automatic change of the default chains counts from here (see ChainChangeClock).
    ChainChangeClock changeClock;
    std::atomic<int> blocked{0};

private:
    enum class RuleRoute { Default, Direct, Chain, Refused };
    // The route the rules give the request: Chain with `choice` set, Refused when the request
    // ends here (blocked, or its rule's chain cannot take it).
    RuleRoute routeByRules(const routing::RuleSet& rules,
                           const std::shared_ptr<RequestThread>& request, ChainChoice& choice);

    // Requests are dispatched on their own threads: one rotation decision at a time.
    std::mutex m_rotationMutex;
};

// The text that refuses a protocol whose server is switched off; empty when it runs (or for
// a code with no switch).
std::string protocolOffText(const Settings& settings, uint8_t protocol);

}  // namespace orq::engine
