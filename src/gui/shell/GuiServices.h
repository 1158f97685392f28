#pragma once
// The process-wide objects the window and its pages work with. Everything outlives the window.

namespace orq {
class CSettings;
class EventLogStore;
class ProxyStore;
class ChainStore;
class MessageSink;
class UiNotifier;
namespace platform {
class Autostart;
}
}  // namespace orq

namespace orq::gui {

class AgentControl;

struct GuiServices {
    CSettings* settings = nullptr;
    EventLogStore* events = nullptr;
    ProxyStore* proxies = nullptr;
    ChainStore* chains = nullptr;
    AgentControl* agent = nullptr;
    platform::Autostart* autostart = nullptr;
    MessageSink* sink = nullptr;
    UiNotifier* notifier = nullptr;
};

}  // namespace orq::gui
