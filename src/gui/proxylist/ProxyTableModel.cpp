#include "ProxyTableModel.h"

#include <QColor>

#include "core/Addresses.h"
#include "core/ProxyFacts.h"
#include "core/Settings.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {

struct ColumnInfo {
    const char* title;
    int width;
    bool centred;
    const char* tooltip;
};

constexpr ColumnInfo kColumns[kProxyColumnCount] = {
    {"N", 35, false, "PROXY NUMBER"},
    {"IP", 100, false, "PROXY IP"},
    {"PORT", 45, false, "PROXY PORT"},
    {"SPEED", 60, true, "PROXY SPEED"},
    {"STATE", 75, true, "PROXY STATE"},
    {"PROXY TYPE(S)", 110, false, "PROXY TYPE(S)"},
    {"ANONYMITY", 90, false, "PROXY ANONYMITY"},
    {"LOCATION", 200, false, "PROXY LOCATION"},
    {"KB/S", 55, true, "SPEED OF THE LAST SPEED TEST IN KB/S"},
    {"UPTIME", 60, true, "GOOD IN PER CENT OF THE LAST CHECKS"},
    {"SITE", 90, true, "WHAT YOUR OWN TEST SITE MADE OF THE PROXY"},
};

}  // namespace

std::string responseTimeText(uint32_t responseTimeMs) {
    // The place for more of a proxy's check history (an uptime sparkline) once checks keep one.
    if (responseTimeMs == 0) return "RESPONSE TIME: NOT MEASURED";
    return "RESPONSE TIME: " + groupDigits(std::to_string(responseTimeMs), 3) + " MS";
}

ProxyTableModel::ProxyTableModel(const Settings& settings, QObject* parent)
    : QAbstractTableModel(parent), m_settings(settings) {}

const char* ProxyTableModel::columnTitle(int column) {
    return kColumns[column].title;
}

int ProxyTableModel::columnWidth(int column) {
    return kColumns[column].width;
}

int ProxyTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.count();
}

int ProxyTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kProxyColumnCount;
}

QVariant ProxyTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.count()) return {};
    const ProxyRow& row = m_rows.row(index.row());
    switch (role) {
        case Qt::DisplayRole: {
            const std::string text = m_rows.cellText(index.row(), index.column());
            return latin1(text);
        }
        case Qt::ToolTipRole: {
            // The response time over the speed class, and the figures of the checks' facts.
            std::string tip = index.column() == kColSpeed
                                  ? responseTimeText(row.fields.responseTime)
                                  : std::string();
            const std::string facts = m_rows.tooltip(index.row());
            if (!facts.empty()) tip += (tip.empty() ? "" : "\n") + facts;
            if (tip.empty()) return {};
            const std::string history = historySparkline(row.facts.history);
            if (history.empty()) return latin1(tip);
            return QStringLiteral("HISTORY: ") + QString::fromUtf8(history) + u'\n' + latin1(tip);
        }
        case Qt::AccessibleDescriptionRole:
            if (index.column() == kColSpeed)
                return latin1(responseTimeText(row.fields.responseTime));
            return {};
        case Qt::TextAlignmentRole:
            return kColumns[index.column()].centred ? int(Qt::AlignCenter)
                                                    : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (row.proxy->inUse.load()) return storedColour(m_settings.colour1.load());
            if (usedByChain(row.proxy->id)) return storedColour(m_settings.colour2.load());
            return storedColour(m_settings.colour3.load());
        case Qt::ForegroundRole: {
            const uint8_t state = row.proxy->state.load();
            if (state == kProxyBad) return storedColour(m_settings.colour4.load());
            if (state == kProxyUnknown) return storedColour(m_settings.colour5.load());
            return {};
        }
        default:
            return {};
    }
}

QVariant ProxyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kProxyColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].title);
    if (role == Qt::ToolTipRole) return QString::fromLatin1(kColumns[section].tooltip);
    if (role == Qt::TextAlignmentRole)
        return kColumns[section].centred ? int(Qt::AlignCenter)
                                         : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ProxyTableModel::rowChanged(int row) {
    if (row < 0 || row >= m_rows.count()) return;
    emit dataChanged(index(row, 0), index(row, kProxyColumnCount - 1));
}

void ProxyTableModel::allRowsChanged() {
    if (m_rows.count() == 0) return;
    emit dataChanged(index(0, 0), index(m_rows.count() - 1, kProxyColumnCount - 1));
}

}  // namespace orq::gui
