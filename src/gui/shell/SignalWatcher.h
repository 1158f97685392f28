#pragma once
// Turns SIGTERM and SIGINT (the end of the desktop session, a terminal's Ctrl+C) into a Qt
// signal on the GUI thread, so the program shuts down the same way as with EXIT.

#include <QObject>

class QSocketNotifier;

namespace orq::gui {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;
    bool ok() const { return m_notifier != nullptr; }

signals:
    void terminateRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace orq::gui
