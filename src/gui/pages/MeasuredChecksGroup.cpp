#include "gui/pages/MeasuredChecksGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/Options.h"
#include "core/Settings.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/NumberEdit.h"

namespace orq::gui {

namespace {

QString latin(const std::string& s) {
    return QString::fromLatin1(s.c_str(), qsizetype(s.size()));
}
std::string latin(const QString& s) {
    return s.trimmed().toLatin1().toStdString();
}

NumberEdit* numberEdit(QWidget* parent, long long lower, long long upper, const char* name) {
    auto* edit = new NumberEdit(parent);
    edit->setSpinRange(int(lower), int(upper));
    edit->setCorrection([lower, upper](long long v) { return clampNumber(v, lower, upper); });
    edit->setFixedWidth(70);
    edit->setAccessibleName(QString::fromLatin1(name));
    return edit;
}

}  // namespace

MeasuredChecksGroup::MeasuredChecksGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("AFTER A PROXY PASSED"), parent) {
    m_speedUrl = new QLineEdit(this);
    m_speedUrl->setAccessibleName(QStringLiteral("SPEED TEST URL"));
    m_speedUrl->setToolTip(
        QStringLiteral("A LARGE FILE DOWNLOADED THROUGH EVERY PROXY THAT PASSED, FOR ITS SPEED "
                       "IN KB/S. EMPTY: NO SPEED TEST."));
    m_speedKiB = numberEdit(this, kMinSpeedTestMaxBytes / 1024, kMaxSpeedTestMaxBytes / 1024,
                            "SPEED TEST KB AT MOST");
    m_speedSeconds = numberEdit(this, 1, kMaxSpeedTestSeconds, "SPEED TEST SECONDS AT MOST");
    m_siteUrl = new QLineEdit(this);
    m_siteUrl->setAccessibleName(QStringLiteral("MY TEST SITE URL"));
    m_siteUrl->setToolTip(
        QStringLiteral("YOUR OWN SITE, FETCHED THROUGH EVERY PROXY THAT PASSED. EMPTY: NONE."));
    m_siteText = new QLineEdit(this);
    m_siteText->setAccessibleName(QStringLiteral("TEXT THE PAGE MUST HOLD"));
    m_history = new QCheckBox(QStringLiteral("KEEP THE LAST 30 RESULTS AND EXIT ADDRESSES"), this);
    m_badInARow = numberEdit(this, 0, kMaxBadInARow, "DELETE PROXIES BAD IN N CHECKS IN A ROW");
    m_badInARow->setToolTip(QStringLiteral("0: NEVER. NEEDS THE KEPT RESULTS."));

    auto* grid = new QGridLayout(this);
    grid->addWidget(labelFor(QStringLiteral("SPEED TEST URL"), m_speedUrl, this), 0, 0);
    grid->addWidget(m_speedUrl, 0, 1, 1, 4);
    grid->addWidget(labelFor(QStringLiteral("KB AT MOST"), m_speedKiB, this), 1, 1);
    grid->addWidget(m_speedKiB, 1, 2);
    grid->addWidget(labelFor(QStringLiteral("SECONDS AT MOST"), m_speedSeconds, this), 1, 3);
    grid->addWidget(m_speedSeconds, 1, 4);
    grid->addWidget(labelFor(QStringLiteral("MY TEST SITE URL"), m_siteUrl, this), 2, 0);
    grid->addWidget(m_siteUrl, 2, 1, 1, 4);
    grid->addWidget(labelFor(QStringLiteral("TEXT THE PAGE MUST HOLD"), m_siteText, this), 3, 0);
    grid->addWidget(m_siteText, 3, 1, 1, 4);
    grid->addWidget(m_history, 4, 0, 1, 2);
    grid->addWidget(
        labelFor(QStringLiteral("DELETE PROXIES BAD IN N CHECKS IN A ROW"), m_badInARow, this), 4,
        2, 1, 2);
    grid->addWidget(m_badInARow, 4, 4);
    grid->setColumnStretch(1, 1);
}

void MeasuredChecksGroup::load(const Settings& s) {
    m_speedUrl->setText(latin(s.speedTestUrl.get()));
    m_speedKiB->setNumber(s.speedTestMaxBytes.load() / 1024);
    m_speedSeconds->setNumber(s.speedTestSeconds.load());
    m_siteUrl->setText(latin(s.siteTestUrl.get()));
    m_siteText->setText(latin(s.siteTestText.get()));
    m_history->setChecked(s.checkHistory.load() != 0);
    m_badInARow->setNumber(s.deleteBadInARow.load());
}

bool MeasuredChecksGroup::store(Settings& s) {
    m_speedKiB->correct();
    m_speedSeconds->correct();
    m_badInARow->correct();
    bool changed = false;
    auto text = [&](GuardedText& field, const QLineEdit* edit) {
        const std::string v = latin(edit->text());
        if (v != field.get()) {
            field = v;
            changed = true;
        }
    };
    auto number = [&](std::atomic<uint32_t>& field, uint32_t v) {
        if (v != field.load()) {
            field = v;
            changed = true;
        }
    };
    text(s.speedTestUrl, m_speedUrl);
    text(s.siteTestUrl, m_siteUrl);
    // The text is looked for as typed, spaces and all.
    const std::string siteText = m_siteText->text().toLatin1().toStdString();
    if (siteText != s.siteTestText.get()) {
        s.siteTestText = siteText;
        changed = true;
    }
    // Shown in KB, kept in bytes as the chain checker reads it too.
    if (uint32_t(m_speedKiB->number()) != s.speedTestMaxBytes.load() / 1024)
        number(s.speedTestMaxBytes, uint32_t(m_speedKiB->number()) * 1024);
    number(s.speedTestSeconds, uint32_t(m_speedSeconds->number()));
    number(s.checkHistory, m_history->isChecked() ? 1 : 0);
    number(s.deleteBadInARow, uint32_t(m_badInARow->number()));
    return changed;
}

}  // namespace orq::gui
