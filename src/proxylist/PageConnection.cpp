#include "proxylist/PageConnection.h"

#include "core/Settings.h"
#include "engine/TunnelSocket.h"

namespace orq {

namespace {

class TunnelPageConnection : public PageConnection {
public:
    TunnelPageConnection(const Settings& settings, const std::string& address, uint32_t port)
        : m_socket(&settings, address, port) {}

    bool connect() override { return m_socket.connectToTarget(); }
    int send(const std::string& bytes) override {
        return m_socket.send(bytes.data(), int(bytes.size()));
    }
    int receive(std::string& into) override {
        int n = m_socket.timedReceive(m_socket.receiveBuffer);
        if (n > 0) into.append(m_socket.receiveBuffer.data(), size_t(n));
        return n;
    }
    void cancel() override { m_socket.cancel = 1; }

private:
    engine::TunnelSocket m_socket;
};

}  // namespace

std::unique_ptr<PageConnection> TunnelPageConnector::create(const std::string& address,
                                                            uint32_t port) {
    return std::make_unique<TunnelPageConnection>(m_settings, address, port);
}

}  // namespace orq
