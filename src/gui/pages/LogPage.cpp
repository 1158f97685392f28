#include "LogPage.h"

#include <QLabel>
#include <ctime>

#include "core/EventLogStore.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "gui/shell/ControlLabel.h"
#include "gui/shell/LogList.h"
#include "gui/shell/MessageBox.h"
#include "gui/shell/StoredValues.h"

namespace orq::gui {

namespace {
enum Origin { kAllRequests = 0, kLocalRequests = 1, kExternalRequests = 2 };

SettingU8& showField(Settings& s, int i) {
    SettingU8* f[4] = {&s.showRequests, &s.showErrors, &s.showUpdates, &s.showChecks};
    return *f[i];
}

QString eventDate(int32_t time) {
    const std::time_t t = time;
    std::tm local{};
    char buf[64] = {};
    if (!localtime_r(&t, &local) ||
        std::strftime(buf, sizeof buf, "%Y-%m-%d\r\n%H:%M:%S", &local) == 0)
        return {};
    return QString::fromLatin1(buf);
}

struct ClearChoice {
    const char* question;
    int type;
};
const ClearChoice kClearChoices[5] = {
    {"ARE YOU SURE YOU WANT TO CLEAR ALL EVENTS?", 1},
    {"ARE YOU SURE YOU WANT TO CLEAR REQUEST EVENTS?", 2},
    {"ARE YOU SURE YOU WANT TO CLEAR ERROR EVENTS?", 3},
    {"ARE YOU SURE YOU WANT TO CLEAR PROXY LIST UPDATE EVENTS?", 4},
    {"ARE YOU SURE YOU WANT TO CLEAR PROXY CHECKING EVENTS?", 5},
};
}  // namespace

LogPage::LogPage(Settings& settings, EventLogStore& events, QWidget* parent)
    : Page(PageId::Log, QSize(550, 400), parent), m_settings(settings), m_events(events) {
    m_list = new LogList(this);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("N"), QStringLiteral("TYPE"), QStringLiteral("DATE"),
                             QStringLiteral("DESCRIPTION")});
    const int widths[4] = {30, 110, 110, 450};
    const char* const tips[4] = {"EVENT NUMBER", "EVENT TYPE", "EVENT DATE", "EVENT DESCRIPTION"};
    for (int i = 0; i < 4; ++i) {
        m_list->setColumnWidth(i, widths[i]);
        m_list->addColumnTooltip(i, QString::fromLatin1(tips[i]));
    }
    m_list->setAccessibleName(QStringLiteral("EVENTS"));
    m_search = new QLineEdit(this);
    m_search->setAccessibleName(QStringLiteral("FIND TEXT"));
    m_find = new QPushButton(QStringLiteral("FIND"), this);
    m_refresh = new QPushButton(QStringLiteral("REFRESH"), this);
    m_outerGroup = new QGroupBox(this);
    m_filterGroup = new QGroupBox(QStringLiteral("FILTER SETTINGS"), this);
    m_showNew = new QCheckBox(QStringLiteral("SHOW NEW EVENTS IN LOG"), this);
    const char* const showTexts[4] = {"SHOW", "SHOW ERRORS", "SHOW PROXY LIST UPDATES",
                                      "SHOW PROXY CHECKING"};
    for (int i = 0; i < 4; ++i) m_show[i] = new QCheckBox(QString::fromLatin1(showTexts[i]), this);
    m_origin = new QComboBox(this);
    m_origin->addItems({QStringLiteral("ALL REQUESTS"), QStringLiteral("LOCAL REQUESTS"),
                        QStringLiteral("EXTERNAL REQUESTS")});
    // Assistive tools take a drop-down list's name from its label: the page shows none, so
    // each gets one that only they see.
    labelFor(QStringLiteral("REQUESTS SHOWN"), m_origin, this)->hide();
    m_clear = new QPushButton(QStringLiteral("CLEAR"), this);
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("ALL EVENTS"), QStringLiteral("REQUESTS"),
                      QStringLiteral("ERRORS"), QStringLiteral("PROXY LIST UPDATES"),
                      QStringLiteral("PROXY CHECKING EVENTS")});
    labelFor(QStringLiteral("EVENTS TO CLEAR"), m_kind, this)->hide();
    // Enter in the search field finds the next match.
    m_find->setDefault(true);
    connect(m_search, &QLineEdit::returnPressed, this, &LogPage::find);

    m_showNew->setChecked(settings.showNewEvents != 0);
    for (int i = 0; i < 4; ++i) m_show[i]->setChecked(showField(settings, i) != 0);

    connect(m_find, &QPushButton::clicked, this, &LogPage::find);
    connect(m_refresh, &QPushButton::clicked, this, [this] { fill(true); });
    connect(m_clear, &QPushButton::clicked, this, &LogPage::clearEvents);
    connect(m_showNew, &QCheckBox::clicked, this, [this] { filterClicked(-1); });
    for (int i = 0; i < 4; ++i)
        connect(m_show[i], &QCheckBox::clicked, this, [this, i] { filterClicked(i); });
    connect(m_origin, &QComboBox::currentIndexChanged, this, [this] { fill(); });
    // Tab follows the page from its top: the search before the list it searches.
    setTabOrder(m_search, m_find);
    setTabOrder(m_find, m_refresh);
    setTabOrder(m_refresh, m_list);
    setTabOrder(m_list, m_showNew);
    m_newEvents.setSingleShot(true);
    m_newEvents.setInterval(200);
    connect(&m_newEvents, &QTimer::timeout, this, &LogPage::addNewEvents);
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { m_list->clearMatch(); });
}

void LogPage::handleMessage(const ui::Message& message) {
    if (std::holds_alternative<ui::NewEventShown>(message) && !m_newEvents.isActive())
        m_newEvents.start();
}

bool LogPage::typeShown(int type) const {
    switch (type) {
        case kEventRequest:
            return m_settings.showRequests != 0;
        case kEventError:
            return m_settings.showErrors != 0;
        case kEventUpdate:
            return m_settings.showUpdates != 0;
        case kEventCheck:
            return m_settings.showChecks != 0;
        default:
            return true;
    }
}

void LogPage::filterClicked(int box) {
    QCheckBox* check = box < 0 ? m_showNew : m_show[box];
    SettingU8& field = box < 0 ? m_settings.showNewEvents : showField(m_settings, box);
    const uint8_t value = check->isChecked() ? 1 : 0;
    if (field == value) return;
    field = value;
    fill();
}

QTreeWidgetItem* LogPage::makeRow(const EventView& e, uint64_t number) const {
    return m_list->makeEventRow(
        QString::fromLatin1(eventTypeText(e.type).c_str()), eventDate(e.time),
        QString::fromLatin1(e.description.data(), qsizetype(e.description.size())), number,
        int(e.type));
}

bool LogPage::passes(const EventView& e, int origin) const {
    if (!typeShown(e.type)) return false;
    if (e.local == 1 && origin == kExternalRequests) return false;
    if (e.local == 0 && origin == kLocalRequests) return false;
    return true;
}

void LogPage::fill(bool force) {
    if (!force && m_settings.showNewEvents == 0) return;
    m_list->setUpdatesEnabled(false);
    m_matchEvent = m_matchStart = m_matchEnd = 0;
    m_list->clearMatch();
    m_list->clearRows();
    m_list->setColours(m_settings.colour1, m_settings.colour2, m_settings.colour3);

    QList<QTreeWidgetItem*> items;
    const int origin = m_origin->currentIndex();
    const size_t limit = m_settings.logLimit;
    // Trimming and the walk share one hold of the store's lock.
    m_events.withEventsMutable([&](PackedEvents& events) {
        if (events.size() > limit) events.pop_front(events.size() - limit);
        m_list->setFirstEventNumber(events.firstNumber());
        m_nextNumber = events.firstNumber() + events.size();
        m_reshuffles = events.reshuffles();
        items.reserve(qsizetype(events.size()));
        for (size_t i = events.size(); i-- > 0;) {
            const EventView e = events[i];
            if (passes(e, origin)) items.append(makeRow(e, events.firstNumber() + i));
        }
    });
    m_filled = true;
    m_list->addNewestRows(items);
    m_list->fitDescriptionColumn();
    m_list->setUpdatesEnabled(true);
}

void LogPage::addNewEvents() {
    if (m_settings.showNewEvents == 0) return;
    QList<QTreeWidgetItem*> items;
    const int origin = m_origin->currentIndex();
    const size_t limit = m_settings.logLimit;
    bool refill = !m_filled;
    uint64_t first = 0;
    m_events.withEventsMutable([&](PackedEvents& events) {
        if (events.size() > limit) events.pop_front(events.size() - limit);
        first = events.firstNumber();
        const uint64_t end = first + events.size();
        // Events removed from the middle renumber the rest, and dropping more rows than a
        // refill would build costs more than the refill: both fill the list again.
        if (refill || events.reshuffles() != m_reshuffles || m_nextNumber > end ||
            first - std::min(first, m_list->firstEventNumber()) > events.size()) {
            refill = true;
            return;
        }
        for (uint64_t n = end; n-- > std::max(m_nextNumber, first);) {
            const EventView e = events[size_t(n - first)];
            if (passes(e, origin)) items.append(makeRow(e, n));
        }
        m_nextNumber = end;
    });
    if (refill) {
        fill();
        return;
    }
    const uint64_t dropped = first - std::min(first, m_list->firstEventNumber());
    // The remembered match points at an event index: it moves with the dropped events.
    if (dropped > 0 && !(m_matchEvent == 0 && m_matchEnd == 0)) {
        if (uint64_t(m_matchEvent) < dropped)
            m_matchEvent = m_matchStart = m_matchEnd = 0;
        else
            m_matchEvent -= int(dropped);
    }
    m_list->setColours(m_settings.colour1, m_settings.colour2, m_settings.colour3);
    m_list->setFirstEventNumber(first);
    m_list->addNewestRows(items);
    m_list->widenDescriptionColumn(items);
}

void LogPage::find() {
    const QString needle = m_search->text().toLower();
    if (needle.isEmpty()) return;
    std::vector<LogEvent> events = m_events.snapshot();
    const int count = int(events.size());
    if (count == 0) {
        m_list->clearMatch();
        m_matchEvent = m_matchStart = m_matchEnd = 0;
        return;
    }
    const bool remembered = !(m_matchEvent == 0 && m_matchEnd == 0);
    int start = remembered ? std::min(m_matchEvent, count - 1) : count - 1;

    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? start : count - 1;
        for (int i = from; i >= 0; --i) {
            const LogEvent& e = events[size_t(i)];
            if (!typeShown(e.type)) continue;
            const QString hay = latin1(e.description).toLower();
            for (qsizetype at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + 1)) {
                const int s = int(at);
                const int end = s + int(needle.size());
                if (i != m_matchEvent || s > m_matchStart || end > m_matchEnd) {
                    m_list->clearMatch();
                    m_matchEvent = i;
                    m_matchStart = s;
                    m_matchEnd = end;
                    m_list->markMatch(i, s, end);
                    return;
                }
            }
        }
    }
    m_list->clearMatch();
    m_matchEvent = m_matchStart = m_matchEnd = 0;
}

void LogPage::clearEvents() {
    const ClearChoice& choice = kClearChoices[std::clamp(m_kind->currentIndex(), 0, 4)];
    if (ask(window(), QStringLiteral("WARNING"), QString(), QString::fromLatin1(choice.question)))
        m_events.removeByType(choice.type);
    fill(true);
}

// The controls' places: those of the page's fixed layout, widened where a text needs more
// room in the font in use ("EXTERNAL REQUESTS", "PROXY CHECKING EVENTS").
LogPage::Places LogPage::places() const {
    Places p;
    p.showWidth = std::max(58, m_show[0]->sizeHint().width());
    p.originX = std::max(70, 10 + p.showWidth + 4);
    p.originWidth = std::max(150, m_origin->sizeHint().width());
    p.kindWidth = std::max(150, m_kind->sizeHint().width());
    p.boxWidth = 200;
    for (int i = 1; i < 4; ++i) p.boxWidth = std::max(p.boxWidth, m_show[i]->sizeHint().width());
    p.newWidth = std::max(250, m_showNew->sizeHint().width());
    return p;
}

QSize LogPage::minimumSizeHint() const {
    const Places p = places();
    const int width = std::max({p.originX + p.originWidth, 120 + p.kindWidth, 10 + p.boxWidth,
                                10 + p.newWidth, 285 + 10 + 105}) +
                      10;
    return QSize(width, 400);
}

void LogPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    const int w = width();
    const int h = height();
    const Places p = places();
    m_search->setGeometry(0, 3, 180, 20);
    m_find->setGeometry(185, 3, 100, 20);
    m_refresh->setGeometry(w - 105, 3, 100, 20);
    m_list->setGeometry(0, 25, w, std::max(0, h - 220));
    m_outerGroup->setGeometry(0, h - 198, w, 195);
    m_filterGroup->setGeometry(0, h - 160, w, 125);
    m_showNew->setGeometry(10, h - 185, p.newWidth, 20);
    m_show[0]->setGeometry(10, h - 135, p.showWidth, 20);
    m_origin->setGeometry(p.originX, h - 135, p.originWidth, 20);
    for (int i = 1; i < 4; ++i) m_show[i]->setGeometry(10, h - 110 + (i - 1) * 25, p.boxWidth, 20);
    m_clear->setGeometry(10, h - 30, 100, 20);
    m_kind->setGeometry(120, h - 30, p.kindWidth, 20);
    update();
}

}  // namespace orq::gui
