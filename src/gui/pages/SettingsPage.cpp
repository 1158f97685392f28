#include "SettingsPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/shell/MessageBox.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

SettingsPage::SettingsPage(PageId id, QSize minimumSize, Settings& settings, QWidget* parent)
    : Page(id, minimumSize, parent), m_settings(settings) {
    m_apply = new QPushButton(QStringLiteral("APPLY"), this);
    m_reset = new QPushButton(QStringLiteral("RESET"), this);
    m_apply->setEnabled(false);
    m_reset->setEnabled(false);
    // Enter in a field must never apply or close anything by surprise.
    m_apply->setAutoDefault(false);
    m_reset->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &SettingsPage::apply);
    connect(m_reset, &QPushButton::clicked, this, &SettingsPage::reset);
}

QVBoxLayout* SettingsPage::contentLayout() {
    constexpr int kReadableWidth = 760;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(std::max(kReadableWidth, declaredMinimum().width()));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    return new QVBoxLayout(column);
}

void SettingsPage::finishSetup() {
    m_loading = true;
    load();
    m_loading = false;
    setDirty(false);
}

void SettingsPage::watch(QAbstractButton* button) {
    // toggled, not clicked: a screen reader's toggle action changes the setting too.
    connect(button, &QAbstractButton::toggled, this, &SettingsPage::markDirty);
}

void SettingsPage::watch(QLineEdit* edit) {
    connect(edit, &QLineEdit::textChanged, this, &SettingsPage::markDirty);
}

void SettingsPage::watch(NumberEdit* edit) {
    connect(edit, &QSpinBox::textChanged, this, &SettingsPage::markDirty);
}

void SettingsPage::markDirty() {
    if (!m_loading) setDirty(true);
}

void SettingsPage::setDirty(bool dirty) {
    m_dirty = dirty;
    m_apply->setEnabled(dirty);
    m_reset->setEnabled(dirty);
}

void SettingsPage::apply() {
    if (!store()) return;
    m_loading = true;
    load();
    m_loading = false;
    setDirty(false);
}

void SettingsPage::reset() {
    m_loading = true;
    load();
    m_loading = false;
    setDirty(false);
}

void SettingsPage::handleMessage(const ui::Message& message) {
    if (std::holds_alternative<ui::SettingsChanged>(message) && !m_dirty) reset();
}

bool SettingsPage::mayLeave() {
    if (!m_dirty) return true;
    if (!ask(window(), QStringLiteral("WARNING"), QString(),
             QString::fromLatin1(kUnappliedQuestion)))
        return false;
    reset();
    return true;
}

}  // namespace orq::gui
