#include "ImportDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/shell/NumberEdit.h"

namespace orq::gui {

ImportDialog::ImportDialog(const ImportSettings& settings, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("IMPORT PROXIES"));
    m_ipPort = new QRadioButton(QStringLiteral("PROXY LIST IN IP:PORT FORMAT"), this);
    m_column = new QRadioButton(QStringLiteral("PROXY LIST IN COLUMN FORMAT"), this);
    auto makeColumn = [this](const QString& name, std::string_view setting) {
        auto* edit = new NumberEdit(this);
        edit->setAccessibleName(name);
        edit->followSetting(setting);
        edit->setFixedWidth(70);
        return edit;
    };
    m_ipColumn = makeColumn(QStringLiteral("PROXY IP IN COLUMN NUMBER"), "import_ip_column");
    m_portColumn = makeColumn(QStringLiteral("PROXY PORT IN COLUMN"), "import_port_column");
    m_locationColumn =
        makeColumn(QStringLiteral("PROXY LOCATION IN COLUMN"), "import_location_column");
    m_takeLocations = new QCheckBox(QStringLiteral("GET PROXY LOCATION"), this);
    // Lists of other tools may name proxies by host; resolving them asks the DNS server.
    m_resolveNames = new QCheckBox(QStringLiteral("&RESOLVE HOST NAMES IN THE LIST"), this);
    m_resolveNames->setAccessibleName(QStringLiteral("RESOLVE HOST NAMES IN THE LIST"));
    m_resolveNames->setToolTip(QStringLiteral(
        "LINES SUCH AS SOCKS5://USER:PASS@HOST:PORT, USER:PASS@HOST:PORT, "
        "HOST:PORT:USER:PASS, \"HOST PORT\", JSON, CSV AND CLASH LISTS ARE READ TOO"));
    m_resolveNames->setChecked(settings.resolveNames);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);

    auto* columns = new QGridLayout;
    columns->setContentsMargins(20, 0, 0, 0);
    columns->addWidget(new QLabel(QStringLiteral("PROXY IP IN COLUMN NUMBER"), this), 0, 0);
    columns->addWidget(m_ipColumn, 0, 1);
    columns->addWidget(new QLabel(QStringLiteral("PROXY PORT IN COLUMN"), this), 1, 0);
    columns->addWidget(m_portColumn, 1, 1);
    columns->addWidget(m_takeLocations, 2, 0, 1, 2);
    columns->addWidget(new QLabel(QStringLiteral("PROXY LOCATION IN COLUMN"), this), 3, 0);
    columns->addWidget(m_locationColumn, 3, 1);
    columns->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ipPort);
    layout->addWidget(m_column);
    layout->addLayout(columns);
    layout->addWidget(m_resolveNames);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(m_ipPort, &QRadioButton::clicked, this, [this] {
        ImportSettings s = this->settings();
        s.chooseIpPortFormat();
        showSettings(s);
    });
    connect(m_column, &QRadioButton::clicked, this, [this] {
        ImportSettings s;
        s.chooseColumnFormat();
        showSettings(s);
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        for (NumberEdit* e : {m_ipColumn, m_portColumn, m_locationColumn}) e->correct();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    ImportSettings opened = settings;
    if (!opened.columnFormat()) opened.chooseIpPortFormat();
    showSettings(opened);
}

void ImportDialog::showSettings(const ImportSettings& s) {
    m_ipColumn->setNumber(s.ipColumn);
    m_portColumn->setNumber(s.portColumn);
    m_locationColumn->setNumber(s.locationColumn);
    m_takeLocations->setChecked(s.takeLocations);
    const bool column = s.columnFormat();
    m_column->setChecked(column);
    m_ipPort->setChecked(!column);
    enableColumns(column);
}

void ImportDialog::enableColumns(bool on) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_ipColumn), static_cast<QWidget*>(m_portColumn),
          static_cast<QWidget*>(m_locationColumn), static_cast<QWidget*>(m_takeLocations)})
        w->setEnabled(on);
}

ImportSettings ImportDialog::settings() const {
    ImportSettings s;
    s.ipColumn = int(clampNumber(m_ipColumn->number(), -1, 999));
    s.portColumn = int(clampNumber(m_portColumn->number(), -1, 999));
    s.locationColumn = int(clampNumber(m_locationColumn->number(), -1, 999));
    s.takeLocations = m_takeLocations->isChecked();
    s.clampColumns();
    // In IP:PORT format the columns are 0 and no location is taken, whatever the edits say.
    if (m_ipPort->isChecked()) s.chooseIpPortFormat();
    s.resolveNames = m_resolveNames->isChecked();
    return s;
}

}  // namespace orq::gui
