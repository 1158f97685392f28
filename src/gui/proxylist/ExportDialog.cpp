#include "ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/shell/ControlLabel.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"

namespace orq::gui {

namespace {
constexpr int kFieldRole = Qt::UserRole;

ListControl* makeFieldList(QWidget* parent, const QString& name) {
    auto* list = new ListControl(parent);
    list->setAccessibleName(name);
    list->setColumns({QStringLiteral("N"), QStringLiteral("FIELD NAME")}, {25, 150});
    list->addColumnTooltip(0, QStringLiteral("FIELD NUMBER"));
    list->addColumnTooltip(1, QStringLiteral("FIELD NAME"));
    list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(false);
    list->setMinimumWidth(25 + 150 + 24);
    return list;
}

void fillFields(ListControl* list, const std::vector<int>& fields) {
    list->clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(int(i) + 1));
        item->setText(1, QString::fromLatin1(kExportFieldNames[fields[i]]));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setData(0, kFieldRole, fields[i]);
    }
}
}  // namespace

ExportDialog::ExportDialog(const ExportSettings& settings, QWidget* parent)
    : QDialog(parent), m_choice(settings) {
    setWindowTitle(QStringLiteral("EXPORT PROXY LIST"));
    auto* allGroup = new QGroupBox(QStringLiteral("ALL FIELDS"), this);
    m_all = makeFieldList(allGroup, QStringLiteral("ALL FIELDS"));
    (new QVBoxLayout(allGroup))->addWidget(m_all);
    auto* exportedGroup = new QGroupBox(QStringLiteral("EXPORTED FIELDS"), this);
    m_exported = makeFieldList(exportedGroup, QStringLiteral("EXPORTED FIELDS"));
    (new QVBoxLayout(exportedGroup))->addWidget(m_exported);

    m_add = new QPushButton(QStringLiteral("ADD"), this);
    m_remove = new QPushButton(QStringLiteral("RENOVE"), this);
    m_add->setEnabled(false);
    m_remove->setEnabled(false);
    m_ipPort = new QCheckBox(QStringLiteral("EXPORT IN 'IP:PORT' FORMAT"), this);
    m_separator = new QComboBox(this);
    m_separator->setAccessibleName(QStringLiteral("FIELDS SEPARATOR"));
    for (const char* label : kSeparatorLabels) m_separator->addItem(QString::fromLatin1(label));
    m_format = new QComboBox(this);
    m_format->setAccessibleName(QStringLiteral("FILE FORMAT"));
    for (const char* label : kExportFormatLabels) m_format->addItem(QString::fromLatin1(label));
    auto* formatLabel = new QLabel(QStringLiteral("&FILE FORMAT"), this);
    formatLabel->setBuddy(m_format);
    m_logins = new QCheckBox(QStringLiteral("INCLUDE &LOGINS AND PASSWORDS"), this);
    m_logins->setAccessibleName(QStringLiteral("INCLUDE LOGINS AND PASSWORDS"));
    m_ok = new QPushButton(QStringLiteral("EXPORT"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(allGroup, 1);
    lists->addLayout(middle);
    lists->addWidget(exportedGroup, 1);

    auto* separatorRow = new QHBoxLayout;
    separatorRow->addWidget(
        labelFor(QStringLiteral("FIELDS SEPARATOR  (FOR *.TXT FORMAT ONLY)"), m_separator, this));
    separatorRow->addWidget(m_separator);
    separatorRow->addStretch();

    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_format);
    formatRow->addWidget(m_logins);
    formatRow->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(m_ipPort);
    layout->addLayout(separatorRow);
    layout->addLayout(formatRow);
    layout->addLayout(buttons);
    resize(520, 360);

    std::vector<int> all(kExportFieldCount);
    for (int i = 0; i < kExportFieldCount; ++i) all[size_t(i)] = i;
    fillFields(m_all, all);
    refillExported();
    m_ipPort->setChecked(m_choice.settings().ipPort);
    m_separator->setCurrentIndex(std::clamp(m_choice.settings().separator, 0, kSeparatorCount - 1));
    m_format->setCurrentIndex(int(m_choice.settings().format));
    formatChosen(m_format->currentIndex());
    connect(m_format, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChosen);
    connect(m_logins, &QCheckBox::clicked, this, &ExportDialog::loginsClicked);

    connect(m_all, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_add->setEnabled(!m_all->selectedItems().isEmpty()); });
    connect(m_exported, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_exported->selectedItems().isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_choice.add(selectedFields(m_all));
        refillExported();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_choice.remove(selectedFields(m_exported));
        m_ipPort->setChecked(m_choice.settings().ipPort);
        refillExported();
    });
    connect(m_ipPort, &QCheckBox::clicked, this, [this](bool on) {
        m_choice.setIpPort(on);
        refillExported();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!m_choice.canExport()) {
            showMessage(this, QStringLiteral("WARNING"), QString(),
                        QStringLiteral("NO FIELDS SELECTED"), ProgramIcon::Message);
            return;
        }
        m_choice.settings().separator = m_separator->currentIndex();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportDialog::formatChosen(int index) {
    const auto format = ExportFormat(std::clamp(index, 0, kExportFormatCount - 1));
    m_choice.settings().format = format;
    // The text and HTML format has no place for logins.
    m_logins->setEnabled(format != ExportFormat::Fields);
    if (format == ExportFormat::Fields) m_logins->setChecked(false);
    m_choice.settings().includeLogins = m_logins->isChecked();
}

void ExportDialog::loginsClicked(bool on) {
    m_choice.settings().includeLogins = on;
    if (on)
        showMessage(this, QStringLiteral("WARNING"), QString(),
                    QStringLiteral("THE FILE WILL HOLD LOGINS AND PASSWORDS IN CLEAR TEXT: "
                                   "ANYONE WHO CAN READ IT CAN USE THEM."),
                    ProgramIcon::Message);
}

void ExportDialog::refillExported() {
    fillFields(m_exported, m_choice.settings().fields);
    m_remove->setEnabled(false);
}

std::vector<int> ExportDialog::selectedFields(ListControl* list) {
    std::vector<int> fields;
    // In list order, whatever the order of selecting.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->isSelected()) fields.push_back(item->data(0, kFieldRole).toInt());
    }
    return fields;
}

}  // namespace orq::gui
