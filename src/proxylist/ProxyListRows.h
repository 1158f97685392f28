#pragma once
// What the proxy list page lists, without the widgets: the rows that pass the view filter in
// store order, the row to select after a fill, the sort by a clicked column and the cell
// texts. A row keeps its own copy of the fields a check writes (types, speed, anonymity,
// location), so a record that a checker thread is writing is never read: such a record is
// "frozen" from the moment its check starts until its finished report has been handled.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ProxyFacts.h"
#include "core/Records.h"

namespace orq {

class ProxyFactsStore;

enum ProxyColumn : int {
    kColNumber = 0,
    kColIp,
    kColPort,
    kColSpeed,
    kColState,
    kColTypes,
    kColAnonymity,
    kColLocation,
    // What the checks measured besides (core/ProxyFacts.h); the page shows them only while
    // the options that measure them are on.
    kColKiBs,
    kColUptime,
    kColSite,
    kProxyColumnCount
};

// The fields a check writes, as the page last saw them.
struct CheckedFields {
    uint32_t responseTime = 0;
    uint16_t types = 0;
    uint8_t anonymity = 0;
    std::string locationCode2;
    std::string locationCode3;
    std::string locationName;
    static CheckedFields of(const Proxy& proxy);
};

struct ProxyRow {
    ProxyPtr proxy;
    int number = 0;  // row number at fill time, from 1
    CheckedFields fields;
    std::string location;   // in the settings' display form
    bool checking = false;  // its check has started: the state reads "CHECKING..."
    ProxyFacts facts;       // as the page last read them
};

class ProxyListRows {
public:
    // 1 two-letter code, 2 three-letter code, else the name in upper case.
    void setDisplayForm(int form) { m_displayForm = form; }
    // Where the rows read what the checks measured besides; none: nothing measured.
    void setFacts(const ProxyFactsStore* facts) { m_facts = facts; }
    // The row's tooltip: the figures of its facts.
    std::string tooltip(int index) const;

    // Rebuilds the rows from the store's entries: ordinary proxies that pass the filter, in
    // order. Picks the row to select for currentId (that id, else the next higher listed id,
    // else the next lower one) and moves currentId to the picked row's id; -1 when none.
    // Returns the picked row or -1.
    int fill(const std::vector<ProxyPtr>& entries, const ProxyFilter& filter, int32_t& currentId);

    // Sorts by the column: numbers as unsigned (a < b gives -direction), texts byte-wise
    // (b against a, times direction); see the page for the direction rule.
    void sort(int column, int direction);

    // The record's row, or -1.
    int rowOf(const Proxy* proxy) const;
    const ProxyRow& row(int index) const { return m_rows[size_t(index)]; }
    int count() const { return int(m_rows.size()); }
    const std::vector<ProxyRow>& rows() const { return m_rows; }

    std::string cellText(int index, int column) const;

    // A check is about to start on these records: their fields are kept as they are now
    // until each one's finished report.
    void freeze(const std::vector<ProxyPtr>& proxies);
    // The record's check has started; returns its row, or -1.
    int markChecking(const Proxy* proxy);
    // The record's check has finished (its report is being handled): read it again. Returns
    // its row, or -1 when it is not listed.
    int thaw(const Proxy* proxy);
    // The check has ended: every record may be read.
    void thawAll() { m_frozen.clear(); }
    bool frozen(const Proxy* proxy) const { return m_frozen.count(proxy) != 0; }

private:
    CheckedFields fieldsOf(const Proxy& proxy) const;
    std::string locationShown(const CheckedFields& fields) const;
    void reindex();

    ProxyFacts factsOf(const Proxy& proxy) const;

    int m_displayForm = 3;
    const ProxyFactsStore* m_facts = nullptr;
    std::vector<ProxyRow> m_rows;
    std::unordered_map<const Proxy*, size_t> m_index;
    // Records under check, with the fields they had when the check started; the shared
    // pointers keep the keys valid.
    std::unordered_map<const Proxy*, std::pair<ProxyPtr, CheckedFields>> m_frozen;
};

}  // namespace orq
