#pragma once
// The chain page without its window: what each row shows, how rows sort, which buttons and
// menu items the selection allows, and the page's actions on the chain store (add, delete,
// clear, start/stop, the in-use and default flags). The page asks the questions and shows
// the warnings; everything it changes goes through the chain store and the chains' threads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "checking/CheckPhase.h"
#include "core/Records.h"

namespace orq {
class Settings;
class ChainStore;
class ProxyStore;
}  // namespace orq

namespace orq::agent {

enum ChainColumn {
    kChainColUse = 0,
    kChainColNumber,
    kChainColName,
    kChainColLocation,
    kChainColType,
    kChainColAnonymity,
    kChainColDefault,
    kChainColPort,
    kChainColTime,
    kChainColState,
    kChainColTraffic,  // filled by the page from the traffic samples
    kChainColumns
};

// The texts of a chain's row; number is the 1-based position in the store.
std::vector<std::string> chainRowTexts(const Chain& chain, int number);
// What the chain's listener relayed, both ways, since its thread was made; 0 without one.
uint64_t relayedBytes(const Chain& chain);
// The comparison of the list's sort: negative when a goes before b.
int compareChains(const Chain& a, const Chain& b, int column, int direction);

struct ChainButtons {
    bool add = true, modify = false, remove = false, run = false, check = false, clear = false;
    std::string runCaption = "RUN";
};
// The buttons for a selection while no check runs (CLEAR LIST: the list has rows).
ChainButtons chainButtons(const std::vector<ChainPtr>& selection, size_t chainCount);

struct ChainMenu {
    bool add = false, modify = false, remove = false, run = false, check = false, clear = false;
    std::string runText = "RUN", checkText = "CHECK";
};
// The context menu for a right click on a row (or beside the rows).
ChainMenu chainMenu(bool rowUnderPointer, checking::CheckPhase phase,
                    const std::vector<ChainPtr>& selection, size_t chainCount);

// The double click on a chain's "D" cell.
struct DefaultToggle {
    enum Kind { Remove, Set, Change } kind = Set;
    ChainPtr other;        // Change: the present default of the type
    std::string question;  // Remove and Change: the question to ask first
};

class ChainListControl {
public:
    ChainListControl(ChainStore& chains, ProxyStore& proxies, Settings& settings);

    ChainStore& chains() { return m_chains; }

    // ADD: a new stopped chain "CHAIN <port>" on a random port of 1024..33791 that neither the
    // agent nor another chain uses, in use, default when the settings say so.
    ChainPtr addNewChain(const std::function<uint32_t()>& random15);
    ChainPtr addNewChain();
    // DELETE and CLEAR LIST: stopped chains are deleted; the others are returned, unchanged.
    std::vector<ChainPtr> deleteChains(const std::vector<ChainPtr>& chains);
    std::vector<ChainPtr> clearChains();
    // RUN: stopped chains start, running ones stop. The id of the last chain that is not
    // being checked (its row is selected again at the next refresh), or -1.
    int32_t run(const std::vector<ChainPtr>& chains);
    // The "U" box: ticking sets the in-use flag; unticking clears it unless the chain is a
    // default chain. The flag afterwards.
    bool setInUse(Chain& chain, bool ticked);
    // The double click on the "D" cell: what to do and what to ask first.
    DefaultToggle planDefaultToggle(const ChainPtr& chain) const;
    void applyDefaultToggle(const ChainPtr& chain, const DefaultToggle& plan);
    // A default chain that is stopped while the agent is ON carries nothing: its type's
    // requests leave directly until it runs (TURN ON starts every default chain itself).
    bool defaultWaitsForStart(const Chain& chain) const;
    // Fails the validity test (no links, a bad fixed proxy, an HTTP-only proxy before the last
    // two places, an exit proxy of another type): the row's text is drawn in colour 4.
    bool looksBroken(const Chain& chain) const;

private:
    ChainStore& m_chains;
    ProxyStore& m_proxies;
    Settings& m_settings;
};

}  // namespace orq::agent
