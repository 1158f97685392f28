#include "ProxyFilterDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/CountryTable.h"
#include "core/Protocols.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/NumberEdit.h"
#include "gui/shell/StoredValues.h"
#include "proxylist/ProxyFilterRule.h"

namespace orq::gui {

namespace {

constexpr int kOrderRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

QString countryText(const CountryRow& row, int displayForm) {
    if (displayForm == 1) return latin1(row.code2);
    if (displayForm == 2) return latin1(row.code3);
    return latin1(row.name);
}

struct Column {
    const char* title;
    int width;
    const char* tooltip;
};

// A check-box list: the box in column 0, the number centred in column 1, the name in 2.
ListControl* makeCheckList(QWidget* parent, const Column (&columns)[3], const QString& name) {
    auto* list = new ListControl(parent);
    list->setAccessibleName(name);
    list->setColumns({QString::fromLatin1(columns[0].title), QString::fromLatin1(columns[1].title),
                      QString::fromLatin1(columns[2].title)},
                     {columns[0].width, columns[1].width, columns[2].width});
    for (int i = 0; i < 3; ++i) {
        list->addColumnTooltip(i, QString::fromLatin1(columns[i].tooltip));
        // Never narrower than the header's own text in this font.
        const int title =
            list->fontMetrics().horizontalAdvance(QString::fromLatin1(columns[i].title)) + 16;
        if (list->columnWidth(i) < title) list->setColumnWidth(i, title);
    }
    list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    for (int i = 0; i < 3; ++i)
        list->headerItem()->setData(i, Qt::AccessibleTextRole,
                                    QString::fromLatin1(columns[i].tooltip));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    return list;
}

void addCheckRow(ListControl* list, int order, const QString& text, const std::string& name) {
    auto* item = new QTreeWidgetItem(list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setText(1, QString::number(order + 1));
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setText(2, text);
    item->setData(0, kOrderRole, order);
    item->setData(0, kNameRole, latin1(name));
    // The box's cell has no text: assistive tools name it after its row.
    item->setData(0, Qt::AccessibleTextRole, text);
}

// Tall enough to show every row of a short list without scrolling.
void fitRows(ListControl* list, int rows) {
    const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : 20;
    list->setFixedHeight(list->header()->sizeHint().height() + rows * rowHeight +
                         2 * list->frameWidth() + 2);
}

}  // namespace

ProxyFilterDialog::ProxyFilterDialog(const CountryTable& countries, int locationDisplayForm,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("PROXY FILTER"));

    m_ipMask = new IpAddressEdit(this);
    m_ipMask->setAccessibleName(QStringLiteral("IP MASK"));
    m_ipMask->setFixedWidth(130);
    m_port = new NumberEdit(this);
    m_port->setAccessibleName(QStringLiteral("PORT"));
    m_port->setSpinRange(0, 65536);
    m_port->setCorrection([](long long v) { return clampFilterPort(v); });
    m_port->setFixedWidth(80);
    m_fasterThan = new NumberEdit(this);
    m_fasterThan->setAccessibleName(QStringLiteral("FASTER THAN"));
    m_fasterThan->setSpinRange(0, 600000);
    m_fasterThan->hide();
    m_fasterThan->setEnabled(false);
    m_fasterThanKiBs = new NumberEdit(this);
    m_fasterThanKiBs->setAccessibleName(QStringLiteral("FASTER THAN (KB/S)"));
    m_fasterThanKiBs->setSpinRange(0, 10000000);
    m_fasterThanKiBs->setFixedWidth(80);
    m_fasterThanKiBsLabel = new QLabel(QStringLiteral("FASTER THAN (KB/S)"), this);
    m_fasterThanKiBsLabel->setBuddy(m_fasterThanKiBs);
    m_siteOk = new QCheckBox(QStringLiteral("ONLY PROXIES MY TEST SITE LETS IN"), this);
    m_siteOk->setAccessibleName(QStringLiteral("ONLY PROXIES MY TEST SITE LETS IN"));

    const Column anonymityColumns[3] = {
        {"", 30, "SELECTED"}, {"N", 30, "NUMBER"}, {"ANONYMITY", 180, "ANONYMITY"}};
    m_anonymity = makeCheckList(this, anonymityColumns, QStringLiteral("ANONYMITY"));
    for (int i = 0; i < 4; ++i)
        addCheckRow(m_anonymity, i, QString::fromLatin1(kFilterAnonymityNames[i]),
                    kFilterAnonymityNames[i]);
    fitRows(m_anonymity, 4);

    const Column typeColumns[3] = {
        {"", 30, "SELECTED"}, {"N", 30, "NUMBER"}, {"TYPE", 180, "TYPE"}};
    m_types = makeCheckList(this, typeColumns, QStringLiteral("TYPE"));
    for (int i = 0; i < int(kProtocolCount); ++i) {
        const char* name = protocols()[size_t(i)].name;
        addCheckRow(m_types, i, QString::fromLatin1(name), name);
    }
    fitRows(m_types, 6);

    const Column locationColumns[3] = {{"SELECT", 50, "SELECTED COUNTRIES"},
                                       {"NUMBER", 50, "NUMBER"},
                                       {"COUNTRY", 200, "COUNTRY"}};
    m_locations = makeCheckList(this, locationColumns, QStringLiteral("LOCATION"));
    const auto& rows = countries.canonical();
    for (size_t i = 0; i < rows.size(); ++i) {
        addCheckRow(m_locations, int(i), countryText(rows[i], locationDisplayForm), rows[i].code2);
        m_locationCodes.push_back(rows[i].code2);
    }
    m_locations->setMinimumWidth(50 + 50 + 200 + 24);

    m_ok = new QPushButton(QStringLiteral("FILTER"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("IP MASK"), this), 0, 0);
    fields->addWidget(m_ipMask, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("PORT"), this), 1, 0);
    fields->addWidget(m_port, 1, 1);
    auto* fasterLabel = new QLabel(QStringLiteral("FASTER THAN"), this);
    fasterLabel->hide();
    fields->addWidget(fasterLabel, 2, 0);
    fields->addWidget(m_fasterThan, 2, 1);
    fields->addWidget(m_fasterThanKiBsLabel, 3, 0);
    fields->addWidget(m_fasterThanKiBs, 3, 1);
    fields->addWidget(m_siteOk, 4, 0, 1, 3);
    fields->setColumnStretch(2, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(new QLabel(QStringLiteral("ANONYMITY"), this));
    left->addWidget(m_anonymity);
    left->addWidget(new QLabel(QStringLiteral("TYPE"), this));
    left->addWidget(m_types);
    left->addStretch();

    auto* locationGroup = new QGroupBox(QStringLiteral("LOCATION"), this);
    auto* locationLayout = new QVBoxLayout(locationGroup);
    m_locations->setParent(locationGroup);
    locationLayout->addWidget(m_locations);

    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addWidget(locationGroup, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(640, 460);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_port->correct();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFilter(ProxyFilter{});
    showMeasuredConditions(false);
}

void ProxyFilterDialog::showMeasuredConditions(bool show) {
    m_fasterThanKiBs->setVisible(show);
    m_fasterThanKiBsLabel->setVisible(show);
    m_siteOk->setVisible(show);
}

void ProxyFilterDialog::setMode(Mode mode) {
    if (mode == Mode::AddRandomLink) {
        setWindowTitle(QStringLiteral("SET FILTER SETTINGS FOR RANDOM PROXY"));
        m_ok->setText(QStringLiteral("ADD RANDOM PROXY"));
    } else {
        setWindowTitle(QStringLiteral("PROXY FILTER"));
        m_ok->setText(QStringLiteral("FILTER"));
    }
}

void ProxyFilterDialog::setFilter(const ProxyFilter& filter) {
    m_ipMask->setValue(filter.ipMask);
    m_port->setNumber(filter.port);
    m_fasterThan->setNumber(filter.fasterThan);
    m_fasterThanKiBs->setNumber(filter.fasterThanKiBs);
    m_siteOk->setChecked(filter.siteOkOnly);
    auto tick = [](ListControl* list, const std::string& text) {
        for (QTreeWidgetItem* item : rowsInOrder(list)) {
            const std::string name = item->data(0, kNameRole).toString().toLatin1().toStdString();
            item->setCheckState(0, filterListHas(text, name) ? Qt::Checked : Qt::Unchecked);
        }
    };
    tick(m_anonymity, filter.anonymities);
    tick(m_types, filter.types);
    tick(m_locations, filter.locations);
    // The chosen countries first (in table order), so they are not lost among some 250 rows.
    std::vector<QTreeWidgetItem*> rows = rowsInOrder(m_locations);
    std::stable_partition(rows.begin(), rows.end(),
                          [](QTreeWidgetItem* row) { return row->checkState(0) == Qt::Checked; });
    while (m_locations->topLevelItemCount() > 0) m_locations->takeTopLevelItem(0);
    m_locations->addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
    m_locations->scrollToTop();
}

ProxyFilter ProxyFilterDialog::filter() const {
    ProxyFilter f;
    f.ipMask = m_ipMask->value();
    f.port = clampFilterPort(m_port->number());
    f.fasterThan = uint32_t(std::clamp<long long>(m_fasterThan->number(), 0, 600000));
    f.locations = filterListText(tickedNames(m_locations));
    f.anonymities = filterListText(tickedNames(m_anonymity));
    f.types = filterListText(tickedNames(m_types));
    f.fasterThanKiBs = uint32_t(std::clamp<long long>(m_fasterThanKiBs->number(), 0, 10000000));
    f.siteOkOnly = m_siteOk->isChecked();
    return f;
}

std::vector<std::string> ProxyFilterDialog::typeNames() const {
    return tickedNames(m_types);
}

std::vector<QTreeWidgetItem*> ProxyFilterDialog::rowsInOrder(ListControl* list) {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i));
    std::sort(rows.begin(), rows.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->data(0, kOrderRole).toInt() < b->data(0, kOrderRole).toInt();
    });
    return rows;
}

std::vector<std::string> ProxyFilterDialog::tickedNames(ListControl* list) {
    std::vector<std::string> names;
    for (QTreeWidgetItem* item : rowsInOrder(list))
        if (item->checkState(0) == Qt::Checked)
            names.push_back(item->data(0, kNameRole).toString().toLatin1().toStdString());
    return names;
}

}  // namespace orq::gui
