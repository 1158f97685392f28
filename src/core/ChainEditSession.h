#pragma once
// The working state of the chain editor, without its window: a private copy of the chain's
// links (fixed proxies and random-link placeholders), the moves and removals on it, the
// composition check, and the commit or roll-back when the editor closes.
//
// Placeholder markers while an editor is open: a random link added here is 2 until OK makes
// it 1 (CANCEL deletes it); a committed one removed here is 3 until OK deletes it (CANCEL
// makes it 1 again).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/ChainComposition.h"
#include "core/Records.h"

namespace orq {

class ChainStore;
class ProxyStore;

struct ChainFields {
    std::string name;
    uint32_t port = 0;
    uint8_t type = kTypeHttp;
    bool isDefault = false;
};

// The texts of a row of the editor's link list (columns N, PROXY IP, PORT, STATE, TYPE,
// ANONYMITY, LOCATION, SPEED); a random link shows "RANDOM" from the second column on.
std::vector<std::string> linkRowTexts(const Proxy& link, int number, int locationDisplayForm);

class ChainEditSession {
public:
    // Resolves the chain's link ids against the proxy list; ids that are gone are dropped.
    ChainEditSession(ChainStore& chains, ProxyStore& proxies, ChainPtr chain);
    ChainEditSession(const ChainEditSession&) = delete;
    ChainEditSession& operator=(const ChainEditSession&) = delete;

    const ChainPtr& chain() const { return m_chain; }
    // The fields as the editor shows them at open.
    ChainFields openedFields() const;
    uint32_t openedPort() const { return m_openedPort; }
    bool linksModified() const { return m_modified; }

    // The links the list shows, in order (removed placeholders left out); row i of the list
    // is rows()[i].
    std::vector<ProxyPtr> rows() const;
    // Every working link, removed placeholders included.
    const std::vector<ProxyPtr>& workingLinks() const { return m_links; }

    // ADD PROXY: appends every proxy that has types; returns the ones refused for having none.
    std::vector<ProxyPtr> addProxies(const std::vector<ProxyPtr>& proxies);
    // ADD RANDOM PROXY after the filter dialog's OK: a new placeholder in the proxy list.
    ProxyPtr addRandom(const ProxyFilter& filter);
    // The filter dialog was left without OK: the links still count as modified.
    void markModified() { m_modified = true; }
    // MODIFY RANDOM PROXY: false when the row is no random link.
    bool isRandomRow(int row) const;
    ProxyFilter randomFilter(int row) const;
    void setRandomFilter(int row, const ProxyFilter& filter);
    // DELETE: fixed links leave the list, placeholders are marked removed.
    void removeRows(std::vector<int> rows);
    // MOVE UP / MOVE DOWN of the selected rows (in list order); they keep their order.
    void moveUp(const std::vector<int>& rows);
    void moveDown(const std::vector<int>& rows);

    // The rules 1 to 5 for these fields.
    CompositionError check(const ChainFields& fields) const;
    // Another chain that is the default for the type (the default question), or null.
    ChainPtr otherDefault(uint8_t type) const;
    // OK: writes the links and the fields into the chain and commits the placeholders.
    void commit(const ChainFields& fields);
    // CANCEL: placeholders added here are deleted, removed ones come back, changed filters
    // are restored.
    void cancel();
    bool closed() const { return m_closed; }

private:
    int workingIndexOfRow(int row) const;
    void move(std::vector<int> rows, bool up);

    ChainStore& m_chains;
    ProxyStore& m_proxies;
    ChainPtr m_chain;
    std::vector<ProxyPtr> m_links;
    uint32_t m_openedPort = 0;
    bool m_modified = false;
    bool m_closed = false;
    // Filters of committed placeholders as they were before the first change here.
    std::vector<std::pair<ProxyPtr, ProxyFilter>> m_originalFilters;
};

}  // namespace orq
