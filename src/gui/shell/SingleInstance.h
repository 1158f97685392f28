#pragma once
// One desktop program per data directory: the platform lock decides who runs; a local socket
// lets a second start ask the first to bring its window forward before it exits.

#include <QObject>
#include <QString>
#include <memory>

#include "platform/InstanceLock.h"

class QLocalServer;

namespace orq::gui {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { First, Second, Error };

    explicit SingleInstance(QString dataDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. First: this process runs and listens for later starts.
    Role claim();
    // (Second instance) asks the first one to show its window; false when it cannot be reached.
    bool askFirstToShow(int timeoutMs = 2000);
    int errorCode() const { return m_lock.errorCode(); }
    // The local socket name for a data directory (private to this user).
    static QString serverName(const QString& dataDir);

signals:
    // Another start of the program asked for the window.
    void showRequested();

private:
    QString m_dataDir;
    platform::InstanceLock m_lock;
    QLocalServer* m_server = nullptr;
};

}  // namespace orq::gui
