#pragma once
// The part of the proxy checker settings page that says what a check measures beyond the
// protocols (options.ini): the speed test, the user's own test site, the check history with
// the exit addresses, and the deletion of proxies bad in many checks in a row. Every field
// empty or off: checks run as they always did.

#include <QGroupBox>

class QCheckBox;
class QLineEdit;

namespace orq {
class Settings;
}

namespace orq::gui {

class NumberEdit;

class MeasuredChecksGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit MeasuredChecksGroup(QWidget* parent = nullptr);

    void load(const Settings& settings);
    // Puts the fields into the settings; true when one of them changed.
    bool store(Settings& settings);

    QLineEdit* speedUrl() const { return m_speedUrl; }
    NumberEdit* speedKiB() const { return m_speedKiB; }
    NumberEdit* speedSeconds() const { return m_speedSeconds; }
    QLineEdit* siteUrl() const { return m_siteUrl; }
    QLineEdit* siteText() const { return m_siteText; }
    QCheckBox* history() const { return m_history; }
    NumberEdit* badInARow() const { return m_badInARow; }

private:
    QLineEdit* m_speedUrl;
    NumberEdit* m_speedKiB;
    NumberEdit* m_speedSeconds;
    QLineEdit* m_siteUrl;
    QLineEdit* m_siteText;
    QCheckBox* m_history;
    NumberEdit* m_badInARow;
};

}  // namespace orq::gui
