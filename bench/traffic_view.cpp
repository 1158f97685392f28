// Benchmark of the TRAFFIC page: the desktop program's window over a real agent on its listen
// port (8080 in a private network namespace), showing the TRAFFIC page (or, to compare, the
// same three charts drawn by Qt Charts, or the ABOUT page) while bench/traffic_view sends it
// a steady load. Prints the CPU time of the GUI thread and of the whole process over the
// measured seconds, as a share of one core.
//
//   bench_traffic_view painter|qtcharts|about SECONDS
//
// `bench_traffic_view render` times one redraw of each kind of page with full charts (5
// minutes of samples) into an image, which is what the page costs once a second.

#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "agent/AgentCore.h"
#include "agent/TrafficSampler.h"
#include "core/MessageSink.h"
#include "gui/pages/TrafficPage.h"
#include "gui/shell/AgentBridge.h"
#include "gui/shell/GuiUiNotifier.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TrayMenu.h"

#ifdef ORQ_BENCH_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#endif

using namespace orq;
using namespace orq::gui;

namespace {

double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

#ifdef ORQ_BENCH_QTCHARTS
// The same three charts of the same samples, drawn by Qt Charts, redrawn once a second.
class QtChartsTrafficPage : public Page {
public:
    QtChartsTrafficPage(const agent::TrafficSampler& sampler, QWidget* parent)
        : Page(PageId::Traffic, QSize(500, 380), parent), m_sampler(sampler) {
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            auto* chart = new QChart;
            chart->legend()->setVisible(i == 0);
            for (int s = 0; s < (i == 0 ? 2 : 1); ++s) {
                auto* series = new QLineSeries;
                chart->addSeries(series);
                m_series[i].push_back(series);
            }
            chart->createDefaultAxes();
            m_charts[i] = chart;
            auto* view = new QChartView(chart, this);
            layout->addWidget(view);
        }
        connect(&m_timer, &QTimer::timeout, this, [this] { redraw(); });
        m_timer.start(1000);
    }

    void redraw() {
        const agent::TrafficHistory* h = m_sampler.history(agent::TrafficSampler::kWholeAgent);
        if (!h) return;
        const auto& points = h->seconds();
        QList<QPointF> lines[4];
        double top[3] = {1, 1, 1};
        for (size_t i = 0; i < points.size(); ++i) {
            const agent::TrafficRates& r = points.at(i);
            const double x = double(i);
            const double v[4] = {r.received, r.sent, r.requests, double(r.open)};
            for (int k = 0; k < 4; ++k) lines[k] << QPointF(x, v[k]);
            top[0] = std::max({top[0], r.received, r.sent});
            top[1] = std::max(top[1], r.requests);
            top[2] = std::max(top[2], double(r.open));
        }
        m_series[0][0]->replace(lines[0]);
        m_series[0][1]->replace(lines[1]);
        m_series[1][0]->replace(lines[2]);
        m_series[2][0]->replace(lines[3]);
        for (int i = 0; i < 3; ++i) {
            m_charts[i]->axes(Qt::Horizontal).front()->setRange(0, 300);
            m_charts[i]->axes(Qt::Vertical).front()->setRange(0, top[i] * 1.1);
        }
    }

private:
    const agent::TrafficSampler& m_sampler;
    QChart* m_charts[3] = {};
    std::vector<QLineSeries*> m_series[3];
    QTimer m_timer;
};
#endif

// Five minutes and more of a download that comes and goes.
void fillSamples(agent::TrafficSampler& sampler, uint64_t& second) {
    static uint64_t received = 0, sent = 0, requests = 0;
    received += 200000 + (second % 60 > 40 ? 900000 : 0) + second % 13 * 10000;
    sent += 20000 + (second % 7) * 3000;
    requests += 900 + second % 200;
    sampler.sample(int64_t(second) * 1000, {{agent::TrafficSampler::kWholeAgent,
                                             "WHOLE AGENT",
                                             {received, sent, requests, 5 + second % 9},
                                             true}});
    ++second;
}

template <typename Redraw>
double msPerRedraw(QWidget& page, Redraw redraw) {
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int kRounds = 200;
    for (int i = 0; i < 10; ++i) redraw(), page.render(&image);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        redraw();
        page.render(&image);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           kRounds;
}

int renderTimes(int argc, char** argv) {
    QApplication app(argc, argv);
    agent::TrafficSampler sampler;
    uint64_t second = 0;
    while (second <= 320) fillSamples(sampler, second);
    TrafficPage painter(sampler);
    painter.resize(640, 440);
    const double own = msPerRedraw(painter, [&] {
        fillSamples(sampler, second);
        painter.refresh();
    });
    std::printf("own painter: %.2f ms a redraw (%.2f%% of a core at one a second)\n", own,
                own / 10);
#ifdef ORQ_BENCH_QTCHARTS
    QtChartsTrafficPage charts(sampler, nullptr);
    charts.resize(640, 440);
    const double qt = msPerRedraw(charts, [&] {
        fillSamples(sampler, second);
        charts.redraw();
    });
    std::printf("Qt Charts:   %.2f ms a redraw (%.2f%% of a core at one a second)\n", qt, qt / 10);
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "render") == 0) return renderTimes(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_traffic_view painter|qtcharts|about SECONDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int seconds = std::atoi(argv[2]);
#ifndef ORQ_BENCH_QTCHARTS
    if (mode == "qtcharts") {
        std::fprintf(stderr, "bench_traffic_view: built without Qt Charts\n");
        return 77;
    }
#endif
    QApplication app(argc, argv);
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("orq-traffic-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dataDir);
    agent::AgentCore::installShippedFiles(dataDir, agent::AgentCore::shippedCountriesDir());

    StderrMessageSink sink;
    QObject relay;
    MainWindow* window = nullptr;
    std::unique_ptr<agent::AgentCore> core;
    GuiUiNotifier notifier(&relay, [&](const ui::Message& m) {
        if (window) return window->notify(m);
        return core && core->handle(m);
    });
    core = std::make_unique<agent::AgentCore>(dataDir, sink, notifier);
    core->startUp();
    AgentBridge bridge(*core);
    GuiServices services;
    services.settings = &core->settings();
    services.events = &core->events();
    services.proxies = &core->proxies();
    services.chains = &core->chains();
    services.agent = &bridge;
    services.sink = &sink;
    services.notifier = &notifier;
    services.core = core.get();
    PageFactory factory = createStandardPage;
#ifdef ORQ_BENCH_QTCHARTS
    if (mode == "qtcharts") {
        factory = [](PageId page, const GuiServices& s, QWidget* parent) -> Page* {
            if (page == PageId::Traffic) return new QtChartsTrafficPage(s.core->traffic(), parent);
            return createStandardPage(page, s, parent);
        };
    }
#endif
    MainWindow mainWindow(services, factory);
    window = &mainWindow;
    mainWindow.startUp();
    mainWindow.resize(900, 600);
    mainWindow.showNormal();
    if (mode == "about")
        mainWindow.showAbout();
    else
        mainWindow.showTraffic();
    std::printf("READY %u\n", core->settings().listenPort.load());
    std::fflush(stdout);

    // A few seconds to warm up (the load starts, the first samples), then the measured ones.
    double gui0 = 0, all0 = 0;
    QTimer::singleShot(3000, [&] {
        gui0 = cpuSeconds(RUSAGE_THREAD);
        all0 = cpuSeconds(RUSAGE_SELF);
    });
    QTimer::singleShot(3000 + seconds * 1000, [&] {
        const double gui = cpuSeconds(RUSAGE_THREAD) - gui0;
        const double all = cpuSeconds(RUSAGE_SELF) - all0;
        const agent::TrafficHistory* h =
            core->traffic().history(agent::TrafficSampler::kWholeAgent);
        std::printf("%s: GUI thread %.2f%% of a core, whole process %.1f%%, %.0f requests/s\n",
                    mode.c_str(), 100 * gui / seconds, 100 * all / seconds,
                    h ? agent::peakOf(h->seconds()).requests : 0.0);
        std::fflush(stdout);
        // ORQ_BENCH_PNG=file: what was shown, to see that it was.
        if (const char* png = std::getenv("ORQ_BENCH_PNG")) mainWindow.grab().save(png);
        mainWindow.shutdown();
        QApplication::quit();
    });
    const int rc = QApplication::exec();
    window = nullptr;
    core.reset();
    std::filesystem::remove_all(dataDir);
    return rc;
}
