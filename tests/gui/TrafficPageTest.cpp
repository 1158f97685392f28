// The TRAFFIC page over a traffic sampler fed on a clock of the test's own: what each chart
// and its text equivalent show for the whole agent and for a chosen chain, in both periods;
// the toolbar's rates; pictures for review.
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "GuiTestSupport.h"
#include "agent/TrafficSampler.h"
#include "core/EventLogStore.h"
#include "gui/pages/TrafficPage.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TrafficChart.h"

using namespace orq;
using namespace orq::agent;
using namespace orq::gui;

namespace {
constexpr int kFast = 5;
constexpr int kStopped = 6;

// A whole agent receiving 4 KiB and sending 1 KiB a second with 2 requests a second and 3
// open connections; chain 5 carries a quarter of it; chain 6 is stopped.
class FakeTraffic {
public:
    void run(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            const uint64_t s = m_seconds++;
            m_sampler.sample(
                int64_t(s) * 1000,
                {{TrafficSampler::kWholeAgent, "WHOLE AGENT", {s * 4096, s * 1024, s * 2, 3}, true},
                 {kFast, "FAST", {s * 1024, s * 256, s, 1}, true},
                 {kStopped, "IDLE", {}, false}});
        }
    }
    TrafficSampler& sampler() { return m_sampler; }

private:
    TrafficSampler m_sampler;
    uint64_t m_seconds = 0;
};
}  // namespace

class TrafficPageTest : public QObject {
    Q_OBJECT
private slots:
    void chartsAndTheirTextsFollowTheSamples() {
        FakeTraffic traffic;
        traffic.run(11);
        TrafficPage page(traffic.sampler());
        page.resize(600, 420);
        page.show();
        // The stopped chain is not offered.
        QCOMPARE(page.sourceBox()->count(), 2);
        QCOMPARE(page.sourceBox()->itemText(1), QStringLiteral("CHAIN: FAST"));
        QCOMPARE(page.shownSource(), TrafficSampler::kWholeAgent);

        QCOMPARE(page.bytesChart()->series().size(), size_t(2));
        QCOMPARE(page.bytesChart()->series()[0].values.size(), size_t(10));
        QCOMPARE(page.bytesChart()->series()[0].values.back(), 4096.0);
        QCOMPARE(page.bytesChart()->scaleTop(), 5.0 * 1024);
        QCOMPARE(page.receivedLabel()->text(),
                 QStringLiteral("RECEIVED: 4.0 KB/S NOW, PEAK 4.0 KB/S IN 5 MINUTES"));
        QCOMPARE(page.sentLabel()->text(),
                 QStringLiteral("SENT: 1.0 KB/S NOW, PEAK 1.0 KB/S IN 5 MINUTES"));
        QCOMPARE(page.requestsLabel()->text(),
                 QStringLiteral("REQUESTS: 2 PER SECOND NOW, PEAK 2 IN 5 MINUTES"));
        QCOMPARE(page.openLabel()->text(),
                 QStringLiteral("OPEN CONNECTIONS: 3 NOW, PEAK 3 IN 5 MINUTES"));
        QCOMPARE(page.totalsLabel()->text(),
                 QStringLiteral("IN ALL: 40 960 BYTES RECEIVED, 10 240 BYTES SENT, 20 REQUESTS"));
        // The text equivalents carry their figures to assistive tools.
        for (QLabel* label : {page.receivedLabel(), page.sentLabel(), page.requestsLabel(),
                              page.openLabel(), page.totalsLabel()})
            QCOMPARE(label->accessibleName(), label->text());
        QVERIFY(page.bytesChart()->accessibleDescription().contains(page.sentLabel()->text()));
        QCOMPARE(page.openChart()->accessibleName(), QStringLiteral("OPEN CONNECTIONS"));

        page.showSource(kFast);
        QCOMPARE(page.receivedLabel()->text(),
                 QStringLiteral("RECEIVED: 1.0 KB/S NOW, PEAK 1.0 KB/S IN 5 MINUTES"));
        QCOMPARE(page.openLabel()->text(),
                 QStringLiteral("OPEN CONNECTIONS: 1 NOW, PEAK 1 IN 5 MINUTES"));

        // The last hour: a point a minute once a minute has passed.
        page.showLastHour(true);
        QCOMPARE(page.bytesChart()->series()[0].values.size(), size_t(0));
        traffic.run(120);
        page.refresh();
        QCOMPARE(page.bytesChart()->series()[0].values.size(), size_t(2));
        QCOMPARE(page.receivedLabel()->text(),
                 QStringLiteral("RECEIVED: 1.0 KB/S NOW, PEAK 1.0 KB/S IN THE LAST HOUR"));
    }

    // The chain shown is deleted: the page goes back to the whole agent.
    void aChainThatIsGoneFallsBackToTheWholeAgent() {
        FakeTraffic traffic;
        traffic.run(3);
        TrafficPage page(traffic.sampler());
        page.showSource(kFast);
        QCOMPARE(page.shownSource(), kFast);
        traffic.sampler().sample(5000, {{TrafficSampler::kWholeAgent, "WHOLE AGENT", {}, true}});
        page.refresh();
        QCOMPARE(page.shownSource(), TrafficSampler::kWholeAgent);
        QCOMPARE(page.sourceBox()->count(), 1);
    }

    void scaleRoundsUpToOneTwoOrFive() {
        const std::pair<double, double> cases[] = {
            {0, 1}, {0.3, 0.5}, {1, 1}, {1.2, 2}, {3, 5}, {7, 10}, {4096, 5000}, {120000, 200000}};
        for (const auto& [highest, top] : cases) QCOMPARE(TrafficChart::roundedScale(highest), top);
        // Bytes round in their own steps: 1.2 MiB a second shows on a 2 MB/S scale.
        QCOMPARE(TrafficChart::roundedScale(1.2 * 1048576, true), 2.0 * 1048576);
        QCOMPARE(TrafficChart::roundedScale(700, true), 1000.0);
        QCOMPARE(TrafficChart::roundedScale(1000, true), 1000.0);
    }

    // The toolbar shows the agent's current rates; a click goes to the TRAFFIC page.
    void toolbarRatesLeadToThePage() {
        auto settings = test::defaultSettings();
        EventLogStore events(*settings);
        test::RecordingAgent agent(*settings);
        agent.status.rates = "RECEIVED 4.0 KB/S, SENT 1.0 KB/S, 3 OPEN";
        GuiServices services;
        services.settings = settings.get();
        services.events = &events;
        services.agent = &agent;
        MainWindow window(services);
        window.setTrayAvailable([] { return true; });
        window.refreshTray();
        QCOMPARE(window.ratesButton()->text(), QString::fromStdString(agent.status.rates));
        QCOMPARE(window.ratesButton()->accessibleName(), QStringLiteral("CURRENT TRAFFIC"));
        window.ratesButton()->click();
        QCOMPARE(window.currentPageId(), PageId::Traffic);
    }

    // Pictures for review: ORQ_PNG_DIR=dir, under xvfb-run for real fonts.
    void pictures() {
        const QString dir = qEnvironmentVariable("ORQ_PNG_DIR");
        if (dir.isEmpty()) QSKIP("ORQ_PNG_DIR is not set");
        TrafficSampler sampler;
        for (uint64_t s = 0; s <= 300; ++s) {
            // A download that comes and goes, over a steady trickle of requests.
            static uint64_t received = 0, sent = 0, requests = 0;
            received +=
                uint64_t(200000 + 180000 * std::sin(double(s) / 17.0)) + (s % 60 > 40 ? 900000 : 0);
            sent += 20000 + (s % 7) * 3000;
            requests += 10 + s % 5;
            sampler.sample(int64_t(s) * 1000,
                           {{TrafficSampler::kWholeAgent,
                             "WHOLE AGENT",
                             {received, sent, requests, 5 + s % 9},
                             true},
                            {3, "TWO HOPS", {received / 3, sent / 3, requests / 3, 2}, true}});
        }
        TrafficPage page(sampler);
        page.resize(640, 440);
        page.show();
        QTest::qWait(100);
        page.grab().save(dir + "/traffic-page.png");
    }
};

QTEST_MAIN(TrafficPageTest)
#include "TrafficPageTest.moc"
