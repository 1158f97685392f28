#pragma once
// What every settings page shares: APPLY and RESET (disabled while nothing changed), the
// dirty state set by any edit, and the question when the user leaves with unapplied changes.

#include <QPushButton>

#include "gui/shell/Page.h"

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace orq {
class Settings;
}

namespace orq::gui {

class NumberEdit;

inline constexpr const char* kUnappliedQuestion =
    "YOU DIDN'T APPLY ANY CHANGES. DO YOU WANT TO RESET THEM?";

class SettingsPage : public Page {
    Q_OBJECT
public:
    SettingsPage(PageId id, QSize minimumSize, Settings& settings, QWidget* parent = nullptr);

    bool dirty() const { return m_dirty; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* resetButton() const { return m_reset; }

    // NO keeps the page (and its edits); YES resets it and lets it go.
    bool mayLeave() override;
    // Settings changed elsewhere (the control API): an unchanged page shows them at once, so
    // its APPLY never writes back what it showed before.
    void handleMessage(const ui::Message& message) override;

public slots:
    void apply();
    void reset();
    void markDirty();

protected:
    // Copies the settings into the controls.
    virtual void load() = 0;
    // Validates and stores; false (after showing the page's warning) keeps the page dirty.
    virtual bool store() = 0;

    // The page's column of controls: as wide as the page up to a readable width, centred in
    // a wide window rather than left in its top-left corner.
    QVBoxLayout* contentLayout();
    // Call at the end of the derived constructor: loads and wires the buttons.
    void finishSetup();
    void watch(QAbstractButton* button);
    void watch(QLineEdit* edit);
    void watch(NumberEdit* edit);
    void setDirty(bool dirty);
    bool loading() const { return m_loading; }

    Settings& m_settings;
    QPushButton* m_apply = nullptr;
    QPushButton* m_reset = nullptr;

private:
    bool m_dirty = false;
    bool m_loading = false;
};

}  // namespace orq::gui
