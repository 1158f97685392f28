#pragma once
// The connection the web update downloads a page through. The program uses the engine's
// tunnel socket (directly, or through the proxy tunnel of the settings); the interface lets
// the update be cancelled from another thread at any point of a download.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orq {

class Settings;

class PageConnection {
public:
    virtual ~PageConnection() = default;
    // Connects to the target given at creation.
    virtual bool connect() = 0;
    // Sends every byte; the count sent, or -1.
    virtual int send(const std::string& bytes) = 0;
    // Waits up to the receive time-out for more bytes and appends them: the count, 0 when
    // the peer closed, -1 on time-out, error or cancel.
    virtual int receive(std::string& into) = 0;
    // May be called from any thread: the connect or receive in progress gives up.
    virtual void cancel() = 0;
};

class PageConnector {
public:
    virtual ~PageConnector() = default;
    virtual std::unique_ptr<PageConnection> create(const std::string& address, uint32_t port) = 0;
};

// Tunnel sockets with checking mode off, so every receive waits up to the chain time-out.
class TunnelPageConnector : public PageConnector {
public:
    explicit TunnelPageConnector(const Settings& settings) : m_settings(settings) {}
    std::unique_ptr<PageConnection> create(const std::string& address, uint32_t port) override;

private:
    const Settings& m_settings;
};

}  // namespace orq
