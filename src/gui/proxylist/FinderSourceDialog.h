#pragma once
// The proxy finder's source editor ("ADD/MODIFY"): the URL, its use, the page format (IP:PORT
// text or table columns), where the location is, which countries to keep and the port for
// proxies found without one. The rules live in SourceEdit; the dialog reads its controls,
// applies them after each click and writes the controls back.

#include <QDialog>

#include "proxylist/FinderSources.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace orq {
class CountryTable;
}

namespace orq::gui {

class ListControl;
class NumberEdit;

class FinderSourceDialog : public QDialog {
    Q_OBJECT
public:
    // displayForm: how the country list names countries (1 code2, 2 code3, else the name).
    FinderSourceDialog(const CountryTable& countries, int displayForm, QWidget* parent = nullptr);

    // Opens the editor on a source (ADD's proposal or the source to modify).
    void setSource(const FinderSource& source);
    // After "SAVE": the source to store and the "GET PROXY LOCATION" choice.
    const FinderSource& savedSource() const { return m_saved; }
    bool takeLocations() const { return m_savedTakeLocations; }

    // "SAVE": checks the confirmation password and the countries limit; closes with OK when
    // they pass, else warns and stays open.
    void save();

    QCheckBox* useBox() const { return m_use; }
    QLineEdit* urlEdit() const { return m_url; }
    QRadioButton* ipPortFormat() const { return m_ipPortFormat; }
    QRadioButton* columnFormat() const { return m_columnFormat; }
    NumberEdit* ipColumnEdit() const { return m_ipColumn; }
    NumberEdit* portColumnEdit() const { return m_portColumn; }
    NumberEdit* locationColumnEdit() const { return m_locationColumn; }
    QCheckBox* getLocationBox() const { return m_getLocation; }
    QRadioButton* allCountries() const { return m_allCountries; }
    QRadioButton* selectedCountries() const { return m_selectedCountries; }
    ListControl* countryList() const { return m_countryList; }
    QCheckBox* defaultPortBox() const { return m_defaultPortOn; }
    NumberEdit* defaultPortEdit() const { return m_defaultPort; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Ticks (or clears) the country with this two-letter code; false when it is not listed.
    bool tickCountry(const QString& code2, bool ticked = true);

private:
    void buildCountryList(const CountryTable& countries, int displayForm);
    // Controls into the edit (all but the format and the location choice, which the rules
    // set), the rules, the edit back into the controls.
    void readControls();
    void writeControls();
    void applyRules();

    SourceEdit m_edit;
    FinderSource m_saved;
    bool m_savedTakeLocations = false;
    bool m_writing = false;  // the controls are being set from the edit, not by the user

    QCheckBox* m_use;
    QLineEdit* m_url;
    QRadioButton* m_ipPortFormat;
    QRadioButton* m_columnFormat;
    NumberEdit* m_ipColumn;
    NumberEdit* m_portColumn;
    QCheckBox* m_getLocation;
    NumberEdit* m_locationColumn;
    QRadioButton* m_allCountries;
    QRadioButton* m_selectedCountries;
    ListControl* m_countryList;
    QCheckBox* m_defaultPortOn;
    NumberEdit* m_defaultPort;
    QPushButton* m_save;
    QPushButton* m_cancel;
    // Kept hidden and disabled: they carry the scope and login fields through the dialog.
    QRadioButton* m_onlyPage;
    QRadioButton* m_allSite;
    QCheckBox* m_loginRequired;
    QLineEdit* m_login;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QRadioButton* m_httpForm;
    QRadioButton* m_htaccess;
};

}  // namespace orq::gui
