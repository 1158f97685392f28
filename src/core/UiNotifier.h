#pragma once
// Window messages and command notifications from workers to the user interface. The desktop
// program delivers them as queued events on the GUI thread; the headless agent handles the
// commands it needs and ignores the repaint ones.

#include <cstdint>

namespace orq {

class UiNotifier {
public:
    virtual ~UiNotifier() = default;
    // Queued: returns at once.
    virtual void post(uint32_t command, intptr_t param) = 0;
    // Delivered before returning (on the UI thread); returns the handler's answer.
    virtual intptr_t send(uint32_t command, intptr_t param) = 0;
};

// Ignores everything; for tests and for code running without a user interface.
class NullUiNotifier : public UiNotifier {
public:
    void post(uint32_t, intptr_t) override {}
    intptr_t send(uint32_t, intptr_t) override { return 0; }
};

}  // namespace orq
