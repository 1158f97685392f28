#include "ProxyEditDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Protocols.h"
#include "gui/shell/IpAddressEdit.h"
#include "gui/shell/Latin1Field.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {
constexpr const char* kTypeTexts[6] = {"HTTP",    "HTTPS",  "SOCKS4",
                                       "SOCKS4A", "SOCKS5", "SOCKS5 WITH AUTHENTICATION (RFC1929)"};
}  // namespace

ProxyEditDialog::ProxyEditDialog(Proxy& record, const QString& idText, bool newProxy,
                                 bool checkAutomatically, QWidget* parent)
    : QDialog(parent),
      m_record(record),
      m_newProxy(newProxy),
      m_checkAutomatically(checkAutomatically),
      m_initial(proxyEditValues(record)) {
    setWindowTitle(idText == QLatin1String("NEW") ? QStringLiteral("ADD NEW PROXY")
                                                  : QStringLiteral("MODIFY PROXY"));
    m_id = new QLineEdit(idText, this);
    m_id->setAccessibleName(QStringLiteral("PROXY ID"));
    m_id->setEnabled(false);
    m_ip = new IpAddressEdit(this);
    m_ip->setAccessibleName(QStringLiteral("PROXY IP"));
    m_ip->setValue(m_initial.ip);
    m_port = new NumberEdit(this);
    m_port->setAccessibleName(QStringLiteral("PROXY PORT"));
    m_port->setCorrection([](long long v) { return clampNumber(v, 0, 65535); });
    m_port->setNumber(m_initial.port);
    m_login = new QLineEdit(latin1(m_initial.login), this);
    m_login->setAccessibleName(QStringLiteral("LOGIN"));
    m_password = new QLineEdit(latin1(m_initial.password), this);
    m_password->setAccessibleName(QStringLiteral("PASSWORD"));
    m_password->setEchoMode(QLineEdit::Password);
    acceptLatin1Only(m_login, QStringLiteral("LOGIN"));
    acceptLatin1Only(m_password, QStringLiteral("PASSWORD"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("PROXY ID"), this), 0, 0);
    fields->addWidget(m_id, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("PROXY IP"), this), 1, 0);
    fields->addWidget(m_ip, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("PROXY PORT"), this), 2, 0);
    fields->addWidget(m_port, 2, 1);
    fields->setColumnStretch(1, 1);

    auto* typeGroup = new QGroupBox(QStringLiteral("PROXY TYPE(S)"), this);
    auto* typeGrid = new QGridLayout(typeGroup);
    for (int i = 0; i < 6; ++i) {
        m_types[i] = new QCheckBox(QString::fromLatin1(kTypeTexts[i]), typeGroup);
        m_types[i]->setChecked((m_initial.types & protocols()[size_t(i)].bit) != 0);
        connect(m_types[i], &QCheckBox::clicked, this, &ProxyEditDialog::enableLogin);
        if (i < 5)
            typeGrid->addWidget(m_types[i], i / 3, i % 3);
        else
            typeGrid->addWidget(m_types[i], 2, 0, 1, 3);
    }
    typeGrid->addWidget(new QLabel(QStringLiteral("LOGIN"), typeGroup), 3, 0);
    typeGrid->addWidget(m_login, 3, 1, 1, 2);
    typeGrid->addWidget(new QLabel(QStringLiteral("PASSWORD"), typeGroup), 4, 0);
    typeGrid->addWidget(m_password, 4, 1, 1, 2);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(typeGroup);
    layout->addLayout(buttons);

    // Tab goes as the eye does: the address, the types, then their login.
    QWidget* order[] = {m_ip,       m_port,     m_types[0], m_types[1], m_types[2], m_types[3],
                        m_types[4], m_types[5], m_login,    m_password, m_ok,       m_cancel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(m_ok, &QPushButton::clicked, this, &ProxyEditDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    enableLogin();
}

void ProxyEditDialog::enableLogin() {
    // SOCKS5 with authentication, and HTTP or HTTPS proxies, which take Basic credentials.
    const bool on = m_types[5]->isChecked() || m_types[0]->isChecked() || m_types[1]->isChecked();
    m_login->setEnabled(on);
    m_password->setEnabled(on);
}

void ProxyEditDialog::save() {
    m_port->correct();
    ProxyEditValues values;
    values.ip = m_ip->value();
    values.port = uint32_t(clampNumber(m_port->number(), 0, 65535));
    for (int i = 0; i < 6; ++i)
        if (m_types[i]->isChecked()) values.types |= protocols()[size_t(i)].bit;
    values.login = m_login->text().toLatin1().toStdString();
    values.password = m_password->text().toLatin1().toStdString();
    if (!saveProxyEdit(m_record, values, m_initial, m_newProxy, m_checkAutomatically,
                       m_addressChanged)) {
        showMessage(this, QStringLiteral("WARNING"), QString(),
                    QStringLiteral("PLEASE ENTER PROXY IP AND PORT"), ProgramIcon::Message);
        return;
    }
    accept();
}

}  // namespace orq::gui
