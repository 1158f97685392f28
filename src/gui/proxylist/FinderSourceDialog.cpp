#include "FinderSourceDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

#include "core/CountryTable.h"
#include "gui/shell/ListControl.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {

constexpr int kTableIndexRole = Qt::UserRole + 1;

std::string text(const QLineEdit* edit) {
    return edit->text().toLatin1().toStdString();
}

NumberEdit* numberEdit(QWidget* parent, int lower, int upper,
                       std::function<long long(long long)> correction, const QString& name) {
    auto* edit = new NumberEdit(parent);
    edit->setSpinRange(lower, upper);
    edit->setCorrection(std::move(correction));
    edit->setAccessibleName(name);
    edit->setFixedWidth(70);
    return edit;
}

std::string numberText(const NumberEdit* edit) {
    return std::to_string(edit->number());
}

}  // namespace

FinderSourceDialog::FinderSourceDialog(const CountryTable& countries, int displayForm,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("ADD/MODIFY"));
    setModal(true);

    m_use = new QCheckBox(QStringLiteral("USE WHILE PROXY LIST UPDATE"), this);
    m_url = new QLineEdit(this);
    m_url->setAccessibleName(QStringLiteral("PROXY LIST URL"));
    m_ipPortFormat = new QRadioButton(QStringLiteral("PROXY LIST IN IP:PORT FORMAT"), this);
    m_columnFormat = new QRadioButton(QStringLiteral("PROXY LIST IN COLUMN FORMAT"), this);
    auto* formats = new QButtonGroup(this);
    formats->addButton(m_ipPortFormat);
    formats->addButton(m_columnFormat);

    m_ipColumn = numberEdit(
        this, 0, 50, [](long long v) { return v <= 0 ? 0 : std::min(v, 50LL); },
        QStringLiteral("PROXY IP COLUMN"));
    m_portColumn = numberEdit(
        this, 0, 50, [](long long v) { return v <= 0 ? 0 : std::min(v, 50LL); },
        QStringLiteral("PROXY PORT COLUMN"));
    m_getLocation = new QCheckBox(QStringLiteral("GET PROXY LOCATION"), this);
    m_locationColumn = numberEdit(
        this, 1, 50, [](long long v) { return v <= 0 ? 1 : std::min(v, 50LL); },
        QStringLiteral("PROXY LOCATION COLUMN"));
    m_allCountries = new QRadioButton(QStringLiteral("ADD ALL PROXIES"), this);
    m_selectedCountries =
        new QRadioButton(QStringLiteral("ADD PROXIES FROM SELECTED LOCATION ONLY"), this);
    auto* countryModes = new QButtonGroup(this);
    countryModes->addButton(m_allCountries);
    countryModes->addButton(m_selectedCountries);
    m_countryList = new ListControl(this);
    m_countryList->setAccessibleName(QStringLiteral("SELECTED COUNTRIES"));
    m_defaultPortOn = new QCheckBox(QStringLiteral("IN CASE NO PORT FOUND - SET PORT TO"), this);
    m_defaultPort = numberEdit(
        this, 0, 65536, [](long long v) { return v <= 0 ? 1 : std::min(v, 65535LL); },
        QStringLiteral("DEFAULT PORT"));
    m_save = new QPushButton(QStringLiteral("SAVE"), this);
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);

    m_onlyPage = new QRadioButton(QStringLiteral("ONLY SPECIFIED PAGE"), this);
    m_allSite = new QRadioButton(QStringLiteral("ALL SITE"), this);
    auto* scopes = new QButtonGroup(this);
    scopes->addButton(m_onlyPage);
    scopes->addButton(m_allSite);
    m_loginRequired = new QCheckBox(QStringLiteral("LOGIN REQUIRED"), this);
    m_login = new QLineEdit(this);
    m_login->setAccessibleName(QStringLiteral("LOGIN"));
    m_password = new QLineEdit(this);
    m_password->setAccessibleName(QStringLiteral("PASSWORD"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit(this);
    m_confirm->setAccessibleName(QStringLiteral("CONFIRM"));
    m_confirm->setEchoMode(QLineEdit::Password);
    m_httpForm = new QRadioButton(QStringLiteral("HTTP FORM"), this);
    m_htaccess = new QRadioButton(QStringLiteral(".HTACCESS"), this);
    auto* methods = new QButtonGroup(this);
    methods->addButton(m_httpForm);
    methods->addButton(m_htaccess);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_onlyPage, m_allSite, m_loginRequired, m_login,
                                         m_password, m_confirm, m_httpForm, m_htaccess}) {
        w->hide();
        w->setEnabled(false);
    }

    buildCountryList(countries, displayForm);

    // Layout: the URL on top, the page format with its columns, the countries, the port.
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_use);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(new QLabel(QStringLiteral("PROXY LIST URL"), this));
    urlRow->addWidget(m_url, 1);
    top->addLayout(urlRow);

    auto* format = new QGroupBox(this);
    auto* grid = new QGridLayout(format);
    grid->addWidget(m_ipPortFormat, 0, 0, 1, 2);
    grid->addWidget(m_columnFormat, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("PROXY IP COLUMN"), this), 1, 0);
    grid->addWidget(m_ipColumn, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("PROXY PORT COLUMN"), this), 1, 2);
    grid->addWidget(m_portColumn, 1, 3);
    grid->addWidget(m_getLocation, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("PROXY LOCATION COLUMN"), this), 2, 2);
    grid->addWidget(m_locationColumn, 2, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    top->addWidget(format);

    auto* location = new QGroupBox(this);
    auto* locationLayout = new QVBoxLayout(location);
    locationLayout->addWidget(m_allCountries);
    locationLayout->addWidget(m_selectedCountries);
    locationLayout->addWidget(m_countryList, 1);
    top->addWidget(location, 1);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_defaultPortOn);
    portRow->addWidget(m_defaultPort);
    portRow->addStretch(1);
    top->addLayout(portRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save->setFixedWidth(100);
    m_cancel->setFixedWidth(100);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    top->addLayout(buttons);
    resize(420, 520);

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             m_getLocation, m_defaultPortOn, m_loginRequired, m_allCountries, m_selectedCountries,
             m_ipPortFormat, m_columnFormat})
        // toggled, not clicked: a screen reader's toggle action must run the rules too.
        connect(b, &QAbstractButton::toggled, this, [this] {
            if (!m_writing) applyRules();
        });
    // A column switched off clears the port column with it.
    connect(m_ipColumn, &QSpinBox::editingFinished, this, [this] {
        if (m_ipColumn->number() <= 0) m_portColumn->setNumber(0);
    });
    connect(m_save, &QPushButton::clicked, this, &FinderSourceDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    setSource(FinderSource{});
}

void FinderSourceDialog::buildCountryList(const CountryTable& countries, int displayForm) {
    // Rows stay in the table's order; a column is never narrower than its title.
    m_countryList->setSortingEnabled(false);
    const QStringList titles{QStringLiteral("SELECT"), QStringLiteral("NUMBER"),
                             QStringLiteral("COUNTRY")};
    QList<int> widths{50, 50, 200};
    const QFontMetrics metrics(m_countryList->header()->font());
    for (int i = 0; i < 3; ++i)
        widths[i] = std::max(widths[i], metrics.horizontalAdvance(titles[i]) + 16);
    m_countryList->setColumns(titles, widths);
    m_countryList->addColumnTooltip(0, QStringLiteral("SELECTED COUNTRIES"));
    m_countryList->addColumnTooltip(1);
    m_countryList->addColumnTooltip(2);
    m_countryList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    QList<QTreeWidgetItem*> items;
    int index = 0;
    for (const CountryRow& row : countries.canonical()) {
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kTableIndexRole, index);
        item->setData(0, Qt::UserRole, latin1(row.code2));
        item->setData(1, Qt::DisplayRole, index + 1);
        item->setTextAlignment(1, Qt::AlignCenter);
        const std::string& name = displayForm == 1   ? row.code2
                                  : displayForm == 2 ? row.code3
                                                     : row.name;
        item->setText(2, latin1(name));
        items.append(item);
        ++index;
    }
    m_countryList->addTopLevelItems(items);
}

bool FinderSourceDialog::tickCountry(const QString& code2, bool ticked) {
    for (int i = 0; i < m_countryList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_countryList->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() != code2) continue;
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    return false;
}

void FinderSourceDialog::setSource(const FinderSource& source) {
    m_edit = SourceEdit::open(source);
    m_saved = FinderSource{};
    m_savedTakeLocations = false;
    writeControls();
}

void FinderSourceDialog::readControls() {
    FinderSource& s = m_edit.source;
    s.use = m_use->isChecked() ? "1" : "0";
    s.url = text(m_url);
    s.ipColumn = numberText(m_ipColumn);
    s.portColumn = numberText(m_portColumn);
    s.locationColumn = numberText(m_locationColumn);
    s.countriesMode = m_selectedCountries->isChecked() ? "1" : "0";
    s.scope = m_allSite->isChecked() ? "1" : "0";
    s.loginRequired = m_loginRequired->isChecked() ? "1" : "0";
    s.login = text(m_login);
    s.password = text(m_password);
    s.loginMethod = m_htaccess->isChecked() ? "1" : "0";
    s.defaultPort = numberText(m_defaultPort);
    m_edit.confirmPassword = text(m_confirm);
    m_edit.defaultPortOn = m_defaultPortOn->isChecked();
    // Ticked countries in the table's order, whatever order the list is sorted in.
    std::vector<std::pair<int, std::string>> ticked;
    for (int i = 0; i < m_countryList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_countryList->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        ticked.emplace_back(item->data(0, kTableIndexRole).toInt(),
                            item->data(0, Qt::UserRole).toString().toLatin1().toStdString());
    }
    std::sort(ticked.begin(), ticked.end());
    m_edit.tickedCountries.clear();
    for (auto& t : ticked) m_edit.tickedCountries.push_back(std::move(t.second));
}

void FinderSourceDialog::writeControls() {
    const QScopedValueRollback writing(m_writing, true);
    const FinderSource& s = m_edit.source;
    m_use->setChecked(s.use == "1");
    if (text(m_url) != s.url) m_url->setText(latin1(s.url));
    m_ipPortFormat->setChecked(!m_edit.columnFormat);
    m_columnFormat->setChecked(m_edit.columnFormat);
    m_ipColumn->setNumber(std::atoll(s.ipColumn.c_str()));
    m_portColumn->setNumber(std::atoll(s.portColumn.c_str()));
    m_locationColumn->setNumber(std::atoll(s.locationColumn.c_str()));
    m_getLocation->setChecked(m_edit.getLocation);
    m_allCountries->setChecked(s.countriesMode != "1");
    m_selectedCountries->setChecked(s.countriesMode == "1");
    m_defaultPortOn->setChecked(m_edit.defaultPortOn);
    m_defaultPort->setNumber(std::atoll(s.defaultPort.c_str()));
    m_onlyPage->setChecked(s.scope != "1");
    m_allSite->setChecked(s.scope == "1");
    m_loginRequired->setChecked(s.loginRequired == "1");
    m_login->setText(latin1(s.login));
    m_password->setText(latin1(s.password));
    m_confirm->setText(latin1(m_edit.confirmPassword));
    m_httpForm->setChecked(s.loginMethod != "1");
    m_htaccess->setChecked(s.loginMethod == "1");
    for (int i = 0; i < m_countryList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_countryList->topLevelItem(i);
        const std::string code = item->data(0, Qt::UserRole).toString().toLatin1().toStdString();
        const bool ticked = std::find(m_edit.tickedCountries.begin(), m_edit.tickedCountries.end(),
                                      code) != m_edit.tickedCountries.end();
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }

    const SourceEdit::Enabled on = m_edit.enabled();
    m_ipColumn->setEnabled(on.columns);
    m_portColumn->setEnabled(on.columns);
    m_getLocation->setEnabled(on.getLocation);
    m_locationColumn->setEnabled(on.locationColumn);
    m_allCountries->setEnabled(on.countriesMode);
    m_selectedCountries->setEnabled(on.countriesMode);
    m_countryList->setEnabled(on.countryList);
    m_defaultPort->setEnabled(on.defaultPort);
    // The login controls stay hidden; the rule still decides whether they take input.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_login, m_password, m_confirm, m_httpForm, m_htaccess})
        w->setEnabled(on.login);
}

void FinderSourceDialog::applyRules() {
    readControls();
    m_edit.setColumnFormat(m_columnFormat->isChecked());
    m_edit.setGetLocation(m_getLocation->isChecked());
    writeControls();
}

void FinderSourceDialog::save() {
    readControls();
    m_edit.columnFormat = m_columnFormat->isChecked();
    m_edit.getLocation = m_edit.columnFormat && m_getLocation->isChecked();
    FinderSource out;
    switch (m_edit.save(out)) {
        case SourceEdit::Result::WrongConfirmation:
            showMessage(this, QStringLiteral("WARNING"), QString(),
                        QString::fromLatin1(kWrongConfirmationText), ProgramIcon::Message);
            return;
        case SourceEdit::Result::NoCountryTicked:
            showMessage(this, QStringLiteral("WARNING"), QString(),
                        QString::fromLatin1(kNoCountryTickedText), ProgramIcon::Message);
            return;
        case SourceEdit::Result::TooManyCountries:
            showMessage(this, QStringLiteral("WARNING"), QString(),
                        QString::fromLatin1(kTooManyCountriesText), ProgramIcon::Message);
            return;
        case SourceEdit::Result::Saved:
            break;
    }
    m_saved = out;
    m_savedTakeLocations = m_edit.getLocation;
    accept();
}

}  // namespace orq::gui
