#pragma once
// Window messages and command notifications from workers to the user interface. The desktop
// program delivers them as queued events on the GUI thread; the headless agent handles the
// commands it needs and ignores the repaint ones.

#include <cstdint>
#include <memory>

namespace orq {

class Proxy;

// One step of a proxy check. The record travels by shared ownership: a proxy the user deletes
// while it is being checked stays valid until the report has been handled, and is then simply
// not shown.
struct ProxyCheckReport {
    enum class Step : uint8_t { Started, Finished };
    Step step = Step::Started;
    std::shared_ptr<Proxy> proxy;
};

class UiNotifier {
public:
    virtual ~UiNotifier() = default;
    // Queued: returns at once.
    virtual void post(uint32_t command, intptr_t param) = 0;
    // Delivered before returning (on the UI thread); returns the handler's answer.
    virtual intptr_t send(uint32_t command, intptr_t param) = 0;
    // Queued like post(); without a window there is nothing to show.
    virtual void proxyCheckReport(ProxyCheckReport report) { (void)report; }
};

// Ignores everything; for tests and for code running without a user interface.
class NullUiNotifier : public UiNotifier {
public:
    void post(uint32_t, intptr_t) override {}
    intptr_t send(uint32_t, intptr_t) override { return 0; }
};

}  // namespace orq
