#include "SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace orq::gui {

namespace {
constexpr char kShowRequest[] = "SHOW\n";
}

SingleInstance::SingleInstance(QString dataDir, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataDir) {
    const QByteArray hash =
        QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("orvandelquistram-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::Role SingleInstance::claim() {
    switch (m_lock.acquire(m_dataDir.toStdString(), platform::InstanceLock::kDesktopProgram)) {
        case platform::InstanceLock::Result::AlreadyRunning:
            return Role::Second;
        case platform::InstanceLock::Result::Error:
            return Role::Error;
        case platform::InstanceLock::Result::Acquired:
            break;
    }
    const QString name = serverName(m_dataDir);
    // We hold the lock, so a socket left by a crashed instance is stale.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(name)) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    // Only the one request is understood; anything else is dropped.
                    if (peer->readAll().startsWith(kShowRequest)) emit showRequested();
                    peer->disconnectFromServer();
                });
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    return Role::First;
}

bool SingleInstance::askFirstToShow(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(m_dataDir));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.waitForDisconnected(timeoutMs);
    return true;
}

}  // namespace orq::gui
