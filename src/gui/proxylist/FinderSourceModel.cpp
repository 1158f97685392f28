#include "FinderSourceModel.h"

#include <ctime>

#include "gui/shell/StoredValues.h"
#include "proxylist/FinderSources.h"
#include "proxylist/SourceHealth.h"

namespace orq::gui {

namespace {

struct ColumnSpec {
    const char* title;
    int width;
    const char* tooltip;
};

const ColumnSpec kColumns[FinderSourceModel::kColumnCount] = {
    {"U", 25, "USE URL FOR PROXY LIST UPDATE"},
    {"N", 35, "NUMBER"},
    {"URL", 300, "URL"},
    {" IP ", 40, "COLUMN NUMBER FOR PROXY IP"},
    {" PORT ", 70, "COLUMN NUMBER FOR PROXY PORT"},
    {" COUNTRY ", 70, "COLUMN NUMBER FOR PROXY LOCATION"},
    {"COUNTRIES", 100, "ALL COUNTRIES"},
    {"LAST RESULT", 190, "PROXIES FOUND AND ADDED BY THE LAST UPDATE, OR WHY IT FAILED"},
    {"LAST UPDATE", 120, "WHEN THE URL WAS LAST READ BY A PROXY LIST UPDATE"},
};

QString timeText(int64_t when) {
    const std::time_t t = std::time_t(when);
    std::tm local{};
    char buf[32] = {};
    if (!localtime_r(&t, &local) || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local) == 0)
        return {};
    return QString::fromLatin1(buf);
}

}  // namespace

FinderSourceModel::FinderSourceModel(FinderSources& sources, SourceHealth* health, QObject* parent)
    : QAbstractTableModel(parent), m_sources(sources), m_health(health) {}

int FinderSourceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_sources.size());
}

int FinderSourceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

int FinderSourceModel::defaultWidth(int column) {
    return column >= 0 && column < kColumnCount ? kColumns[column].width : 0;
}

QVariant FinderSourceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_sources.size()) return {};
    const FinderSource& s = m_sources.sources()[size_t(index.row())];
    const int column = index.column();
    if (column == kUse && role == Qt::CheckStateRole)
        return s.use == "1" ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && column == kNumber) return int(Qt::AlignCenter);
    if (column == kResult || column == kLastUpdate) {
        if (!m_health) return {};
        auto outcome = m_health->outcome(s.url);
        if (!outcome) return {};
        if (role == Qt::ForegroundRole && !outcome->ok) return m_failure;
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        return column == kLastUpdate ? timeText(outcome->when) : latin1(outcome->resultText());
    }
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && column == kUrl)) return {};
    switch (column) {
        case kNumber:
            return QString::number(index.row() + 1);
        case kUrl:
            return latin1(s.url);
        case kIpColumn:
            return latin1(s.ipColumn);
        case kPortColumn:
            return latin1(s.portColumn);
        case kLocationColumn:
            return latin1(s.locationColumn);
        case kCountries:
            return s.countriesMode == "0" ? QStringLiteral("ALL") : QStringLiteral("SELECTED");
        default:
            return {};
    }
}

QVariant FinderSourceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].title);
    if (role == Qt::ToolTipRole) return QString::fromLatin1(kColumns[section].tooltip);
    if (role == Qt::TextAlignmentRole)
        return int(section == kNumber ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FinderSourceModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kUse) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool FinderSourceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kUse || role != Qt::CheckStateRole ||
        size_t(index.row()) >= m_sources.size())
        return false;
    const bool use = Qt::CheckState(value.toInt()) == Qt::Checked;
    m_sources.setInUse(size_t(index.row()), use);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit useChanged(index.row(), use);
    return true;
}

void FinderSourceModel::refill() {
    beginResetModel();
    endResetModel();
}

void FinderSourceModel::refreshHealth() {
    if (rowCount() == 0) return;
    emit dataChanged(index(0, kResult), index(rowCount() - 1, kLastUpdate),
                     {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

}  // namespace orq::gui
