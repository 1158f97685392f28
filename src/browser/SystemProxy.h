#pragma once
// The desktop's own proxy setting, which the Linux desktop applications (Chromium among them)
// follow. It takes the place of the LAN settings of the connection list.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orq::browser {

// The proxy settings of a desktop as they were before the agent changed them, by key
// ("gnome.mode", "kde.httpProxy", ...); a key that was not set is missing.
using ProxySnapshot = std::map<std::string, std::string>;

// How the desktop is pointed at the agent.
enum class ProxyMode {
    Manual,     // HTTP, HTTPS and SOCKS at host:port, local addresses excepted
    Automatic,  // the proxy auto-config file the agent serves at host:port ("AUTOMATIC (PAC)")
};

// Where the agent serves its proxy auto-config file on its main port.
inline constexpr char kPacFilePath[] = "/proxy.pac";
// "http://127.0.0.1:8080/proxy.pac"; an IPv6 address in brackets.
std::string pacFileUrl(std::string_view host, uint32_t port);

class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    // Points the desktop at the agent on host:port, in one of the two modes.
    virtual bool set(std::string_view host, uint32_t port, ProxyMode mode) = 0;
    // Switches the proxy off; the addresses stay as they were.
    virtual bool remove() = 0;

    // The desktops the last set() or remove() changed, by name, for the user to read.
    virtual std::vector<std::string> changedDesktops() const { return {}; }
    // Why the last set() or remove() failed, one line per desktop, for the user to read.
    virtual std::vector<std::string> problems() const { return {}; }
    // The current settings, to be put back later with restore().
    virtual ProxySnapshot capture() const { return {}; }
    // True when the desktop sends its traffic to host:port, either way: as its manual proxy
    // or through the auto-config file served there.
    virtual bool pointsAt(std::string_view host, uint32_t port) const {
        (void)host;
        (void)port;
        return false;
    }
    // Puts back the captured settings wherever the desktop still points at host:port (a
    // setting the user changed since is left alone). True when nothing failed.
    virtual bool restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) {
        (void)saved;
        (void)host;
        (void)port;
        return true;
    }
};

// One desktop's settings store.
class DesktopProxy : public SystemProxy {
public:
    // "GNOME", "KDE PLASMA".
    virtual std::string desktopName() const = 0;
    // The prefix of this desktop's keys in a snapshot ("gnome.", "kde.").
    virtual std::string snapshotPrefix() const = 0;
    // True when this computer has the desktop's settings store, so that writing it has effect.
    virtual bool available() const = 0;
    // Why the last change failed; empty when it did not or when there is nothing to add.
    virtual std::string problem() const { return {}; }
};

// GNOME's org.gnome.system.proxy through GSettings. Fails (never aborts) when the schema is
// not installed, and when GIO has no settings store to write to. schemaDir, when given,
// replaces the system's schema directories (tests).
class GnomeSystemProxy : public DesktopProxy {
public:
    explicit GnomeSystemProxy(std::string schemaDir = {}) : m_schemaDir(std::move(schemaDir)) {}
    bool set(std::string_view host, uint32_t port, ProxyMode mode) override;
    bool remove() override;
    ProxySnapshot capture() const override;
    bool pointsAt(std::string_view host, uint32_t port) const override;
    bool restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) override;
    std::string desktopName() const override { return "GNOME"; }
    std::string snapshotPrefix() const override { return "gnome."; }
    bool available() const override;

    // Reads the current values back: mode, and host:port of one of "http", "https", "socks".
    bool read(std::string& mode, std::string_view child, std::string& host, int& port) const;

private:
    std::string m_schemaDir;
};

// Every desktop of this computer at once: GNOME and KDE Plasma. set() and remove() change
// each desktop that is available; they succeed when at least one was changed and none
// failed.
class DesktopSystemProxy : public SystemProxy {
public:
    // The desktops of this computer, found from the environment.
    DesktopSystemProxy();
    // Tests give their own.
    explicit DesktopSystemProxy(std::vector<DesktopProxy*> desktops);
    ~DesktopSystemProxy() override;

    bool set(std::string_view host, uint32_t port, ProxyMode mode) override;
    bool remove() override;
    std::vector<std::string> changedDesktops() const override { return m_changed; }
    std::vector<std::string> problems() const override { return m_problems; }
    ProxySnapshot capture() const override;
    bool pointsAt(std::string_view host, uint32_t port) const override;
    bool restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) override;

private:
    template <typename Change>
    bool changeEach(Change change);

    std::vector<std::unique_ptr<DesktopProxy>> m_owned;
    std::vector<DesktopProxy*> m_desktops;
    std::vector<std::string> m_changed;
    std::vector<std::string> m_problems;
};

}  // namespace orq::browser
