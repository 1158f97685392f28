#include "gui/pages/TrafficPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "agent/TrafficSampler.h"
#include "core/Addresses.h"
#include "gui/shell/StoredValues.h"
#include "gui/shell/TrafficChart.h"

namespace orq::gui {

namespace {
const QColor kReceivedColour(0x1f, 0x77, 0xb4);
const QColor kSentColour(0xd6, 0x27, 0x28);
const QColor kRequestsColour(0x2c, 0xa0, 0x2c);
const QColor kOpenColour(0x94, 0x67, 0xbd);

QString bytesPerSecond(double v) {
    return latin1(agent::byteRateText(v));
}
QString count(double v) {
    return latin1(agent::countText(v));
}
QString whole(double v) {
    return latin1(groupDigits(std::to_string(std::llround(std::max(0.0, v))), 3));
}
QString whole(uint64_t v) {
    return latin1(groupDigits(std::to_string(v), 3));
}

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reached with Tab, so a screen reader user can read the figures one by one.
    label->setFocusPolicy(Qt::TabFocus);
    return label;
}

void setLabel(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

template <typename F>
std::vector<double> valuesOf(const agent::RingBuffer<agent::TrafficRates>& points, F field) {
    std::vector<double> values;
    values.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) values.push_back(field(points.at(i)));
    return values;
}
}  // namespace

TrafficPage::TrafficPage(const agent::TrafficSampler& sampler, QWidget* parent)
    : Page(PageId::Traffic, QSize(500, 380), parent), m_sampler(sampler) {
    m_source = new QComboBox(this);
    m_source->setAccessibleName(QStringLiteral("TRAFFIC OF"));
    m_period = new QComboBox(this);
    m_period->setAccessibleName(QStringLiteral("PERIOD"));
    m_period->addItem(QStringLiteral("LAST 5 MINUTES"));
    m_period->addItem(QStringLiteral("LAST HOUR"));
    auto* sourceCaption = new QLabel(QStringLiteral("&SHOW:"), this);
    sourceCaption->setBuddy(m_source);
    auto* periodCaption = new QLabel(QStringLiteral("&PERIOD:"), this);
    periodCaption->setBuddy(m_period);

    m_bytes = new TrafficChart(QStringLiteral("BYTES PER SECOND"), bytesPerSecond, this);
    m_bytes->setByteScale(true);
    m_requests = new TrafficChart(QStringLiteral("REQUESTS PER SECOND"), count, this);
    m_open = new TrafficChart(
        QStringLiteral("OPEN CONNECTIONS"), [](double v) { return whole(v); }, this);
    m_receivedText = valueLabel(this);
    m_sentText = valueLabel(this);
    m_requestsText = valueLabel(this);
    m_openText = valueLabel(this);
    m_totalsText = valueLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(sourceCaption);
    top->addWidget(m_source, 1);
    top->addSpacing(12);
    top->addWidget(periodCaption);
    top->addWidget(m_period);
    auto* bytesRow = new QHBoxLayout;
    bytesRow->addWidget(m_receivedText, 1);
    bytesRow->addWidget(m_sentText, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(top);
    page->addWidget(m_bytes, 2);
    page->addLayout(bytesRow);
    page->addWidget(m_requests, 1);
    page->addWidget(m_requestsText);
    page->addWidget(m_open, 1);
    page->addWidget(m_openText);
    page->addWidget(m_totalsText);

    QWidget* order[] = {m_source,       m_period,   m_receivedText, m_sentText,
                        m_requestsText, m_openText, m_totalsText};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
        m_drawnSample = UINT64_MAX;
        refresh();
    });
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] {
        m_drawnSample = UINT64_MAX;
        refresh();
    });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TrafficPage::refresh);
    refresh();
}

void TrafficPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    refresh();
    m_timer.start();
}

void TrafficPage::hideEvent(QHideEvent* event) {
    Page::hideEvent(event);
    m_timer.stop();
}

void TrafficPage::showSource(int key) {
    const int index = m_source->findData(key);
    if (index >= 0) m_source->setCurrentIndex(index);
}

int TrafficPage::shownSource() const {
    const QVariant key = m_source->currentData();
    return key.isValid() ? key.toInt() : agent::TrafficSampler::kWholeAgent;
}

void TrafficPage::showLastHour(bool lastHour) {
    m_period->setCurrentIndex(lastHour ? 1 : 0);
}

void TrafficPage::fillSources() {
    const int shown = shownSource();
    QList<QPair<QString, int>> items;
    for (const agent::TrafficSource& s : m_sampler.sources()) {
        // Chains that do not run have nothing to show, unless one is being watched.
        if (s.key >= 0 && !s.running && s.key != shown) continue;
        const QString name = latin1(s.name);
        items.append({s.key >= 0 ? QStringLiteral("CHAIN: ") + name : name, s.key});
    }
    if (items.isEmpty())
        items.append({QStringLiteral("WHOLE AGENT"), agent::TrafficSampler::kWholeAgent});
    bool same = items.size() == m_source->count();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_source->itemText(i) == items[i].first &&
               m_source->itemData(i).toInt() == items[i].second;
    if (same) return;
    const QSignalBlocker blocker(m_source);
    m_source->clear();
    for (const auto& item : items) m_source->addItem(item.first, item.second);
    const int index = m_source->findData(shown);
    m_source->setCurrentIndex(index >= 0 ? index : 0);
}

void TrafficPage::refresh() {
    if (m_sampler.sampleCount() == m_drawnSample) return;
    fillSources();
    m_drawnSample = m_sampler.sampleCount();
    draw(m_sampler.history(shownSource()));
}

void TrafficPage::draw(const agent::TrafficHistory* history) {
    static const agent::TrafficHistory kNone;
    const agent::TrafficHistory& h = history ? *history : kNone;
    const bool lastHour = m_period->currentIndex() == 1;
    const auto& points = lastHour ? h.minutes() : h.seconds();
    const size_t capacity =
        lastHour ? agent::TrafficHistory::kMinutes : agent::TrafficHistory::kSeconds;
    using Rates = agent::TrafficRates;
    m_bytes->setSeries({{QStringLiteral("RECEIVED"), kReceivedColour,
                         valuesOf(points, [](const Rates& r) { return r.received; })},
                        {QStringLiteral("SENT"), kSentColour,
                         valuesOf(points, [](const Rates& r) { return r.sent; })}},
                       capacity);
    m_requests->setSeries({{QStringLiteral("REQUESTS"), kRequestsColour,
                            valuesOf(points, [](const Rates& r) { return r.requests; })}},
                          capacity);
    m_open->setSeries({{QStringLiteral("OPEN"), kOpenColour,
                        valuesOf(points, [](const Rates& r) { return double(r.open); })}},
                      capacity);

    // Now is the newest second in either period; the peak is that of the period shown.
    const Rates now = h.current();
    const Rates peak = agent::peakOf(points);
    const QString per =
        lastHour ? QStringLiteral("IN THE LAST HOUR") : QStringLiteral("IN 5 MINUTES");
    setLabel(m_receivedText,
             QStringLiteral("RECEIVED: %1 NOW, PEAK %2 %3")
                 .arg(bytesPerSecond(now.received), bytesPerSecond(peak.received), per));
    setLabel(m_sentText, QStringLiteral("SENT: %1 NOW, PEAK %2 %3")
                             .arg(bytesPerSecond(now.sent), bytesPerSecond(peak.sent), per));
    setLabel(m_requestsText, QStringLiteral("REQUESTS: %1 PER SECOND NOW, PEAK %2 %3")
                                 .arg(count(now.requests), count(peak.requests), per));
    setLabel(m_openText, QStringLiteral("OPEN CONNECTIONS: %1 NOW, PEAK %2 %3")
                             .arg(whole(now.open), whole(peak.open), per));
    const TrafficTotals& t = h.totals();
    setLabel(m_totalsText, QStringLiteral("IN ALL: %1 BYTES RECEIVED, %2 BYTES SENT, %3 REQUESTS")
                               .arg(whole(t.received), whole(t.sent), whole(t.requests)));
    m_bytes->setAccessibleDescription(m_receivedText->text() + QStringLiteral(". ") +
                                      m_sentText->text());
    m_requests->setAccessibleDescription(m_requestsText->text());
    m_open->setAccessibleDescription(m_openText->text());
}

}  // namespace orq::gui
