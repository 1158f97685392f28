#pragma once
// The TRAFFIC page: live charts of what the agent relays (bytes per second received and sent,
// requests per second, open connections) over the last 5 minutes or the last hour, for the
// whole agent, its direct requests or one chain. A thin view over the agent's TrafficSampler:
// while shown, it redraws once a second when a new sample is there. Every chart has its text
// equivalent: labels with the current and peak values.

#include <QTimer>
#include <cstdint>

#include "gui/shell/Page.h"

class QComboBox;
class QLabel;

namespace orq::agent {
class TrafficSampler;
class TrafficHistory;
}  // namespace orq::agent

namespace orq::gui {

class TrafficChart;

class TrafficPage : public Page {
    Q_OBJECT
public:
    explicit TrafficPage(const agent::TrafficSampler& sampler, QWidget* parent = nullptr);

    // Reads the sampler again and redraws (the page's timer does this while it is shown).
    void refresh();

    // Which traffic is shown: a key of the sampler, and the last hour instead of 5 minutes.
    void showSource(int key);
    int shownSource() const;
    void showLastHour(bool lastHour);

    QComboBox* sourceBox() const { return m_source; }
    QComboBox* periodBox() const { return m_period; }
    TrafficChart* bytesChart() const { return m_bytes; }
    TrafficChart* requestsChart() const { return m_requests; }
    TrafficChart* openChart() const { return m_open; }
    QLabel* receivedLabel() const { return m_receivedText; }
    QLabel* sentLabel() const { return m_sentText; }
    QLabel* requestsLabel() const { return m_requestsText; }
    QLabel* openLabel() const { return m_openText; }
    QLabel* totalsLabel() const { return m_totalsText; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillSources();
    void draw(const agent::TrafficHistory* history);

    const agent::TrafficSampler& m_sampler;
    QComboBox* m_source;
    QComboBox* m_period;
    TrafficChart* m_bytes;
    TrafficChart* m_requests;
    TrafficChart* m_open;
    QLabel* m_receivedText;
    QLabel* m_sentText;
    QLabel* m_requestsText;
    QLabel* m_openText;
    QLabel* m_totalsText;
    QTimer m_timer;
    uint64_t m_drawnSample = UINT64_MAX;
};

}  // namespace orq::gui
