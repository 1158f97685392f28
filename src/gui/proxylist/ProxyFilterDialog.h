#pragma once
// The proxy filter dialog: IP mask, port and the three check-box lists (anonymity, type,
// location). Serves the proxy list page's view filter, the "add proxies from list" dialog and
// the random links of the chain editor; the caller presets a filter, runs the dialog and reads
// the filter back on OK. The matching rule itself lives in core/ProxyFilterMatch.h.

#include <QDialog>

class QCheckBox;
class QLabel;
#include <string>
#include <vector>

#include "core/Records.h"

class QPushButton;
class QTreeWidgetItem;

namespace orq {
class CountryTable;
}

namespace orq::gui {

class ListControl;
class IpAddressEdit;
class NumberEdit;

class ProxyFilterDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        ListFilter = 1,     // the proxy list page; also modifying a random link
        AddFromList = 2,    // the "add proxies from list" dialog
        AddRandomLink = 3,  // adding a random link to a chain
    };

    // locationDisplayForm: 1 two-letter code, 2 three-letter code, else the country name.
    ProxyFilterDialog(const CountryTable& countries, int locationDisplayForm,
                      QWidget* parent = nullptr);

    void setMode(Mode mode);
    // Shows the conditions on what the checks measured (speed, the user's site); hidden
    // unless the checks measure them.
    void showMeasuredConditions(bool show);
    // Shows the filter; the faster-than limit has no visible control and is carried through.
    void setFilter(const ProxyFilter& filter);
    // The filter as the controls hold it (after OK: what the user chose).
    ProxyFilter filter() const;
    // The ticked type names in dialog order.
    std::vector<std::string> typeNames() const;

    IpAddressEdit* ipMaskEdit() const { return m_ipMask; }
    NumberEdit* portEdit() const { return m_port; }
    ListControl* anonymityList() const { return m_anonymity; }
    ListControl* typeList() const { return m_types; }
    ListControl* locationList() const { return m_locations; }
    NumberEdit* fasterThanKiBsEdit() const { return m_fasterThanKiBs; }
    QCheckBox* siteOkBox() const { return m_siteOk; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    // Rows in table order, whatever the user's sort.
    static std::vector<QTreeWidgetItem*> rowsInOrder(ListControl* list);
    static std::vector<std::string> tickedNames(ListControl* list);

    IpAddressEdit* m_ipMask;
    NumberEdit* m_port;
    NumberEdit* m_fasterThan;  // hidden and disabled: carries the limit through
    NumberEdit* m_fasterThanKiBs;
    QLabel* m_fasterThanKiBsLabel;
    QCheckBox* m_siteOk;
    ListControl* m_anonymity;
    ListControl* m_types;
    ListControl* m_locations;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    std::vector<std::string> m_locationCodes;  // two-letter code of each location row
};

}  // namespace orq::gui
