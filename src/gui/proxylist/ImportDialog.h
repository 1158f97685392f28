#pragma once
// The import settings dialog: IP:PORT text or table columns (IP, port, location) of the file
// to import, and whether host names in the list are resolved. Works on a copy of the import
// settings; the caller stores it on OK.

#include <QDialog>

#include "proxylist/ProxyListImport.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace orq::gui {

class NumberEdit;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(const ImportSettings& settings, QWidget* parent = nullptr);

    // The choices as the controls hold them.
    ImportSettings settings() const;

    QRadioButton* ipPortRadio() const { return m_ipPort; }
    NumberEdit* ipColumnEdit() const { return m_ipColumn; }
    NumberEdit* portColumnEdit() const { return m_portColumn; }
    NumberEdit* locationColumnEdit() const { return m_locationColumn; }
    QCheckBox* resolveNamesBox() const { return m_resolveNames; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void showSettings(const ImportSettings& s);
    void enableColumns(bool on);

    QRadioButton* m_ipPort;
    QRadioButton* m_column;
    NumberEdit* m_ipColumn;
    NumberEdit* m_portColumn;
    NumberEdit* m_locationColumn;
    QCheckBox* m_takeLocations;
    QCheckBox* m_resolveNames;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace orq::gui
