#pragma once
// The desktop's own proxy setting, which the Linux desktop applications (Chromium among them)
// follow. It takes the place of the LAN settings of the connection list.

#include <cstdint>
#include <string>
#include <string_view>

namespace orq::browser {

class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    // Points HTTP, HTTPS and SOCKS at host:port, local addresses excepted.
    virtual bool set(std::string_view host, uint32_t port) = 0;
    // Switches the proxy off; the addresses stay as they were.
    virtual bool remove() = 0;
};

// GNOME's org.gnome.system.proxy through GSettings. Fails (never aborts) when the schema is
// not installed. schemaDir, when given, replaces the system's schema directories (tests).
class GnomeSystemProxy : public SystemProxy {
public:
    explicit GnomeSystemProxy(std::string schemaDir = {}) : m_schemaDir(std::move(schemaDir)) {}
    bool set(std::string_view host, uint32_t port) override;
    bool remove() override;

    // Reads the current values back: mode, and host:port of one of "http", "https", "socks".
    bool read(std::string& mode, std::string_view child, std::string& host, int& port) const;

private:
    std::string m_schemaDir;
};

}  // namespace orq::browser
