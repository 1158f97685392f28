#include "agent/ChainListControl.h"

#include <chrono>
#include <mutex>
#include <random>

#include "agent/ListSortOrder.h"
#include "core/ChainComposition.h"
#include "core/ChainStore.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "engine/ChainThread.h"
#include "engine/ChainValidity.h"

namespace orq::agent {

namespace {

std::string locationOf(const Chain& chain) {
    std::lock_guard lock(chain.mutex);
    return chain.locationText;
}

// What a selection allows, alike on the buttons and in the menu: START/STOP unless the first
// chain is shutting down; one chain's caption follows its state and only a stopped one is
// checked; several chains are not modified at once.
template <typename Commands>
void allowForSelection(const std::vector<ChainPtr>& selection, Commands& commands,
                       std::string& runText) {
    const uint8_t first = selection.front()->state.load();
    commands.run = first != kChainShutdown;
    if (selection.size() == 1) {
        runText = first == kChainRunning ? "STOP" : "START";
        commands.check = first == kChainStopped;
    } else {
        runText = "START/STOP";
        commands.modify = false;
    }
}

}  // namespace

std::vector<std::string> chainRowTexts(const Chain& c, int number) {
    std::vector<std::string> t(kChainColumns);
    t[kChainColNumber] = std::to_string(number);
    t[kChainColName] = c.name;
    t[kChainColLocation] = locationOf(c);
    t[kChainColType] = chainTypeList(c.type);
    t[kChainColAnonymity] = anonymityText(c.anonymity.load());
    t[kChainColDefault] = c.defaultFlag.load() ? "D" : "";
    t[kChainColPort] = std::to_string(c.port.load());
    t[kChainColTime] = std::to_string(c.responseTime.load());
    t[kChainColState] = chainStateText(c.state.load());
    return t;
}

uint64_t relayedBytes(const Chain& chain) {
    const auto runtime = chain.runtime;
    if (!runtime || !runtime->thread) return 0;
    const TrafficTotals t = runtime->thread->listener().traffic.read();
    return t.received + t.sent;
}

int compareChains(const Chain& a, const Chain& b, int column, int direction) {
    switch (column) {
        case kChainColNumber:
            return compareNumbers(uint32_t(a.id), uint32_t(b.id), direction);
        case kChainColName:
            return compareTexts(a.name, b.name, direction);
        case kChainColLocation:
            return compareTexts(locationOf(a), locationOf(b), direction);
        case kChainColType:
            return compareNumbers(a.type, b.type, direction);
        case kChainColAnonymity:
            return compareNumbers(a.anonymity.load(), b.anonymity.load(), direction);
        case kChainColPort:
            return compareNumbers(a.port.load(), b.port.load(), direction);
        case kChainColTime:
            return compareNumbers(a.responseTime.load(), b.responseTime.load(), direction);
        case kChainColState:
            return compareNumbers(a.state.load(), b.state.load(), direction);
        case kChainColTraffic: {
            const uint64_t x = relayedBytes(a), y = relayedBytes(b);
            return x < y ? -direction : x > y ? direction : 0;
        }
        default:
            return 0;  // "U" and "D" do not sort
    }
}

ChainButtons chainButtons(const std::vector<ChainPtr>& selection, size_t chainCount) {
    ChainButtons b;
    b.clear = chainCount > 0;
    if (selection.empty()) return b;
    b.modify = b.remove = b.check = true;
    allowForSelection(selection, b, b.runCaption);
    return b;
}

ChainMenu chainMenu(bool rowUnderPointer, checking::CheckPhase phase,
                    const std::vector<ChainPtr>& selection, size_t chainCount) {
    ChainMenu m;
    const bool busy = phase != checking::CheckPhase::Idle;
    m.clear = chainCount > 0 && !busy;
    if (busy) {
        m.checkText = phase == checking::CheckPhase::Checking ? "ABORT" : "ABORTING...";
        m.check = phase == checking::CheckPhase::Checking;
        return m;
    }
    if (!rowUnderPointer) {
        m.add = true;
        return m;
    }
    m.add = m.modify = m.remove = m.check = true;
    if (selection.empty()) return m;
    allowForSelection(selection, m, m.runText);
    return m;
}

ChainListControl::ChainListControl(ChainStore& chains, ProxyStore& proxies, Settings& settings)
    : m_chains(chains), m_proxies(proxies), m_settings(settings) {}

ChainPtr ChainListControl::addNewChain() {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch();
    std::minstd_rand random(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(tick).count()));
    return addNewChain([&] { return static_cast<uint32_t>(random() % 32768); });
}

ChainPtr ChainListControl::addNewChain(const std::function<uint32_t()>& random15) {
    const auto main = m_chains.mainListener();
    const uint32_t mainPort = main ? main->port.load() : m_settings.listenPort.load();
    const std::vector<ChainPtr> existing = m_chains.snapshot();
    auto used = [&](uint32_t port) {
        if (port == mainPort) return true;
        for (const ChainPtr& c : existing)
            if (c->port.load() == port) return true;
        return false;
    };
    // A port another listener has would only make the new chain fail to start.
    uint32_t port = random15() % 64500 + 1024;
    for (int attempt = 0; attempt < 64 && used(port); ++attempt) port = random15() % 64500 + 1024;
    ChainPtr chain = m_chains.addNewChain("CHAIN " + std::to_string(port), port, kChainStopped, 0,
                                          0, kAnonUnknown, 1, 1, 0);
    if (m_settings.newChainIsDefault.load()) chain->defaultFlag = 1;
    return chain;
}

std::vector<ChainPtr> ChainListControl::deleteChains(const std::vector<ChainPtr>& chains) {
    std::vector<ChainPtr> refused;
    for (const ChainPtr& c : chains) {
        if (c->state.load() == kChainStopped) {
            m_chains.deleteChain(c);
        } else {
            refused.push_back(c);
        }
    }
    return refused;
}

std::vector<ChainPtr> ChainListControl::clearChains() {
    return deleteChains(m_chains.snapshot());
}

int32_t ChainListControl::run(const std::vector<ChainPtr>& chains) {
    int32_t remembered = -1;
    for (const ChainPtr& c : chains) {
        const uint8_t state = c->state.load();
        if (state == kChainStopped) m_chains.startChain(*c);
        if (state == kChainRunning) m_chains.stopChain(*c);
        if (state != kChainChecking) remembered = c->id;
    }
    return remembered;
}

bool ChainListControl::setInUse(Chain& chain, bool ticked) {
    if (ticked) {
        chain.inUseFlag = 1;
    } else if (chain.defaultFlag.load() == 0) {
        chain.inUseFlag = 0;
    }
    return chain.inUseFlag.load() != 0;
}

DefaultToggle ChainListControl::planDefaultToggle(const ChainPtr& chain) const {
    DefaultToggle plan;
    const std::string name = defaultQuestionTypeName(chain->type);
    if (chain->defaultFlag.load()) {
        plan.kind = DefaultToggle::Remove;
        plan.question = "ARE YOU SURE YOU WANT TO REMOVE DEFAULT " +
                        (name.empty() ? std::string() : name + " ") + "PROXY CHAIN?";
        return plan;
    }
    ChainPtr other = m_chains.defaultChainFor(chain->type);
    if (!other || other == chain) {
        plan.kind = DefaultToggle::Set;
        return plan;
    }
    plan.kind = DefaultToggle::Change;
    plan.other = std::move(other);
    plan.question = name.empty()
                        ? "ARE YOU SURE YOU WANT TO CHANGE DEFAULT PROXY CHAIN?"
                        : "ARE YOU SURE YOU WANT TO CHANGE DEFAULT PROXY CHAIN FOR " + name + "?";
    return plan;
}

void ChainListControl::applyDefaultToggle(const ChainPtr& chain, const DefaultToggle& plan) {
    if (plan.kind == DefaultToggle::Remove) {
        chain->defaultFlag = 0;
        return;
    }
    if (plan.other) plan.other->defaultFlag = 0;
    chain->defaultFlag = 1;
    chain->inUseFlag = 1;
}

bool ChainListControl::defaultWaitsForStart(const Chain& chain) const {
    return m_settings.agentOn.load() != 0 && chain.defaultFlag.load() != 0 &&
           chain.state.load() == kChainStopped;
}

bool ChainListControl::looksBroken(const Chain& chain) const {
    engine::ValiditySwitches sw;
    sw.badProxyFails = sw.httpOnlyNotLast = sw.lastLinkServesType = true;
    return !engine::chainIsValid(chain, m_proxies, sw);
}

}  // namespace orq::agent
