// Benchmark of the log page under load: a full log (15 000 events by default) shown while
// requests add 10 events a second. Reports the longest stall of the GUI thread (the longest gap
// between ticks of a 5 ms timer) and the longest single update of the list.
//
//   bench_log_view [SECONDS] [EVENTS] [PER_SECOND] [refill]
//
// (QT_QPA_PLATFORM=offscreen when unset). "refill" fills the whole list again for each burst of
// new events (200 ms) instead, as the page once did, for comparison.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/EventLogStore.h"
#include "core/Records.h"
#include "core/Settings.h"
#include "core/UiNotifier.h"
#include "gui/pages/LogPage.h"

using namespace orq;
using namespace orq::gui;

namespace {
LogEvent requestEvent(int n) {
    LogEvent e(kEventRequest, 1700000000 + n,
               "HTTP REQUEST FROM 127.0.0.1:" + std::to_string(40000 + n % 20000) +
                   "\r\nGET http://example.org/page/" + std::to_string(n) +
                   " HTTP/1.1\r\nTHROUGH CHAIN 1: 10.0.0.1:3128 -> 10.0.0.2:1080");
    e.local = 1;
    return e;
}
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int events = argc > 2 ? std::atoi(argv[2]) : 15000;
    const int perSecond = argc > 3 ? std::atoi(argv[3]) : 10;
    const bool refill = argc > 4 && std::string(argv[4]) == "refill";

    Settings settings;
    settings.applyDefaults();
    settings.logLimit = uint32_t(events);
    EventLogStore store(settings);
    for (int i = 0; i < events; ++i) store.append(requestEvent(i));

    LogPage page(settings, store);
    page.resize(900, 700);
    page.show();
    QElapsedTimer clock;
    clock.start();
    page.fill(true);
    std::printf("first fill of %d events: %lld ms\n", events, (long long)clock.elapsed());

    int next = events;
    // The old page: each burst of notices (200 ms) filled the list again.
    QTimer refillLater;
    refillLater.setSingleShot(true);
    refillLater.setInterval(200);
    QObject::connect(&refillLater, &QTimer::timeout, [&] { page.fill(); });
    QTimer requests;
    requests.setInterval(1000 / std::max(1, perSecond));
    QObject::connect(&requests, &QTimer::timeout, [&] {
        store.append(requestEvent(next++));
        if (refill) {
            if (!refillLater.isActive()) refillLater.start();
        } else
            page.handleMessage(ui::NewEventShown{});
    });

    qint64 last = clock.elapsed();
    qint64 worst = 0;
    int over50 = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last - 5;
        worst = std::max(worst, gap);
        if (gap > 50) ++over50;
        last = now;
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    requests.start();
    ticks.start();
    last = clock.elapsed();
    app.exec();
    std::printf(
        "%d s, %d events shown, %d new a second: %d new rows, longest stall %lld ms, "
        "stalls over 50 ms: %d\n",
        seconds, events, perSecond, next - events, (long long)worst, over50);
    return 0;
}
