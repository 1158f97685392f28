#pragma once
// What workers tell the user interface, one small type per kind of notice, and the one
// interface they tell it through. The desktop program delivers every message as a queued call
// on the GUI thread, where the main window hands it to the page concerned; the headless agent
// handles the requests it needs and ignores the repaints.
//
// Messages carry what they need by value; a record travels by shared ownership, so a proxy the
// user deletes while a worker reports on it stays valid until the report has been handled (and
// is then simply not shown).

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace orq {
class Proxy;
using ProxyPtr = std::shared_ptr<Proxy>;
class Chain;
using ChainPtr = std::shared_ptr<Chain>;
}  // namespace orq

namespace orq::ui {

// Repaints: the page concerned shows them only while it is visible.
struct ProxyListChanged {  // proxies were added or changed: the proxy list page refreshes
    bool operator==(const ProxyListChanged&) const = default;
};
struct InUseMarksChanged {  // the in-use marks of proxies changed
    bool operator==(const InUseMarksChanged&) const = default;
};
struct ListenerStateChanged {  // a chain or the main listener started or stopped
    bool operator==(const ListenerStateChanged&) const = default;
};
struct NewEventShown {  // the event log has new events to show
    bool operator==(const NewEventShown&) const = default;
};
struct SettingsChanged {  // settings changed elsewhere (the control API): pages show them anew
    bool operator==(const SettingsChanged&) const = default;
};

// Requests that the agent (or, in the desktop program, a page) carries out.
struct BlockAllRequests {  // a chain failed and the chain settings say block all
    bool operator==(const BlockAllRequests&) const = default;
};
struct DeleteUnusedBadProxies {
    bool operator==(const DeleteUnusedBadProxies&) const = default;
};
// A check of the listed proxies: those whose state is UNKNOWN, or all of them; or of the
// proxies given (the control API's choice).
struct CheckProxies {
    bool onlyUnknown = false;
    std::vector<ProxyPtr> proxies;
    bool operator==(const CheckProxies&) const = default;
};
struct AbortProxyCheck {
    bool operator==(const AbortProxyCheck&) const = default;
};
struct CancelUpdate {  // the proxy finder's update stops
    bool operator==(const CancelUpdate&) const = default;
};
// The scheduler settings were applied: the update (or check) interval starts afresh.
struct RestartScheduleInterval {
    bool check = false;
    bool operator==(const RestartScheduleInterval&) const = default;
};
// Sent: the window shows this page; the answer says whether it did.
struct ShowPage {
    int page = 0;
    bool operator==(const ShowPage&) const = default;
};

// Progress of work a page started, delivered whether or not the page is shown.
struct ProxyCheckReport {
    enum class Step : uint8_t { Started, Finished };
    Step step = Step::Started;
    ProxyPtr proxy;
    bool operator==(const ProxyCheckReport&) const = default;
};
struct ProxyCheckThreadEnded {  // one thread of the check pool is done
    bool operator==(const ProxyCheckThreadEnded&) const = default;
};
enum class UpdateReport : uint8_t { Progress, Failed, Finished };  // of a proxy finder update
// A chain check: a chain's check started or finished, or the whole check ended (no chain).
// What each check found is kept by the check's run.
struct ChainCheckProgress {
    enum class Step : uint8_t { Started, Finished, Ended };
    Step step = Step::Started;
    ChainPtr chain;
    bool operator==(const ChainCheckProgress&) const = default;
};

using Message =
    std::variant<ProxyListChanged, InUseMarksChanged, ListenerStateChanged, NewEventShown,
                 SettingsChanged, BlockAllRequests, DeleteUnusedBadProxies, CheckProxies,
                 AbortProxyCheck, CancelUpdate, RestartScheduleInterval, ShowPage, ProxyCheckReport,
                 ProxyCheckThreadEnded, UpdateReport, ChainCheckProgress>;

// Visits a message with one lambda per kind: std::visit(Overloaded{...}, message).
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace orq::ui

namespace orq {

class UiNotifier {
public:
    virtual ~UiNotifier() = default;
    // Queued: returns at once.
    virtual void post(ui::Message message) = 0;
    // Delivered before returning (on the UI thread); true when the receiver did what was asked.
    virtual bool send(ui::Message message) = 0;
};

// Ignores everything; for tests and for code running without a user interface.
class NullUiNotifier : public UiNotifier {
public:
    void post(ui::Message) override {}
    bool send(ui::Message) override { return false; }
};

}  // namespace orq
