#pragma once
// The add/modify proxy dialog: address, port, the six protocols and the SOCKS5 login of one
// ordinary proxy, written straight into the record on OK (see proxylist/ProxyEdit.h).

#include <QDialog>

#include "core/Records.h"
#include "proxylist/ProxyEdit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orq::gui {

class IpAddressEdit;
class NumberEdit;

class ProxyEditDialog : public QDialog {
    Q_OBJECT
public:
    // idText: "NEW" for a proxy just added, else its id.
    ProxyEditDialog(Proxy& record, const QString& idText, bool newProxy, bool checkAutomatically,
                    QWidget* parent = nullptr);

    // After OK: the address moved while proxies are checked automatically.
    bool addressChanged() const { return m_addressChanged; }

    QLineEdit* idEdit() const { return m_id; }
    IpAddressEdit* ipEdit() const { return m_ip; }
    NumberEdit* portEdit() const { return m_port; }
    QCheckBox* typeBox(int i) const { return m_types[i]; }  // HTTP ... SOCKS5 WITH AUTH
    QLineEdit* loginEdit() const { return m_login; }
    QLineEdit* passwordEdit() const { return m_password; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void save();
    void enableLogin();

    Proxy& m_record;
    bool m_newProxy;
    bool m_checkAutomatically;
    bool m_addressChanged = false;
    ProxyEditValues m_initial;
    QLineEdit* m_id;
    IpAddressEdit* m_ip;
    NumberEdit* m_port;
    QCheckBox* m_types[6];
    QLineEdit* m_login;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace orq::gui
