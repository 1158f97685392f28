#pragma once
// The export dialog: which fields are written and in which order, IP:PORT in one field, the
// separator of the text format, the file format and whether logins go into the file. Works
// on ExportFieldChoice; the caller stores the settings on EXPORT.

#include <QDialog>

#include "proxylist/ProxyListExport.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace orq::gui {

class ListControl;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(const ExportSettings& settings, QWidget* parent = nullptr);

    const ExportSettings& settings() const { return m_choice.settings(); }

    QComboBox* separatorList() const { return m_separator; }
    QComboBox* formatList() const { return m_format; }
    QCheckBox* loginsBox() const { return m_logins; }
    QPushButton* exportButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void refillExported();
    void formatChosen(int index);
    void loginsClicked(bool on);
    static std::vector<int> selectedFields(ListControl* list);

    ExportFieldChoice m_choice;
    ListControl* m_all;
    ListControl* m_exported;
    QPushButton* m_add;
    QPushButton* m_remove;
    QCheckBox* m_ipPort;
    QComboBox* m_separator;
    QComboBox* m_format;
    QCheckBox* m_logins;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace orq::gui
