#pragma once
// The process-wide objects the window and its pages work with. Everything outlives the window.

namespace orq {
class Settings;
class EventLogStore;
class ProxyStore;
class ChainStore;
class MessageSink;
class UiNotifier;
namespace platform {
class Autostart;
}
namespace agent {
class AgentCore;
}
}  // namespace orq

namespace orq::gui {

class AgentControl;

struct GuiServices {
    Settings* settings = nullptr;
    EventLogStore* events = nullptr;
    ProxyStore* proxies = nullptr;
    ChainStore* chains = nullptr;
    AgentControl* agent = nullptr;
    platform::Autostart* autostart = nullptr;
    MessageSink* sink = nullptr;
    UiNotifier* notifier = nullptr;
    // The agent's own objects (engine, event formatter, country table) for pages that start
    // work of their own, such as checks and updates; none in tests that give a stand-in agent.
    agent::AgentCore* core = nullptr;
};

}  // namespace orq::gui
