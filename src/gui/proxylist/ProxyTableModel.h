#pragma once
// The proxy list as a table model over ProxyListRows: cell texts, row colours by state and
// by chain use, header tooltips. Only the visible rows are ever asked for, so a list of
// 50 000 proxies costs one fill and one sort.

#include <QAbstractTableModel>
#include <unordered_set>

#include "proxylist/ProxyListRows.h"

namespace orq {
class Settings;
}

namespace orq::gui {

// The speed cell's tooltip: "RESPONSE TIME: 1 234 MS", or "RESPONSE TIME: NOT MEASURED".
std::string responseTimeText(uint32_t responseTimeMs);

class ProxyTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ProxyTableModel(const Settings& settings, QObject* parent = nullptr);

    ProxyListRows& rows() { return m_rows; }
    const ProxyListRows& rows() const { return m_rows; }

    // Wraps a change of the rows (fill, sort) so the views start afresh.
    template <typename F>
    void rebuild(F&& change) {
        beginResetModel();
        change(m_rows);
        endResetModel();
    }
    // Ids of the proxies that some chain uses (the in-chain colour).
    void setChainIds(std::unordered_set<int32_t> ids) { m_chainIds = std::move(ids); }
    bool usedByChain(int32_t id) const { return m_chainIds.count(id) != 0; }
    // One row's cells changed (a check report).
    void rowChanged(int row);
    // Every row may look different (in-use marks).
    void allRowsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static const char* columnTitle(int column);
    static int columnWidth(int column);

private:
    const Settings& m_settings;
    ProxyListRows m_rows;
    std::unordered_set<int32_t> m_chainIds;
};

}  // namespace orq::gui
