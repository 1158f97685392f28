#pragma once
// KDE Plasma's proxy setting: the [Proxy Settings] group of kioslaverc in the user's
// configuration folder, written as KDE's own proxy settings module writes it (ProxyType=1 for a
// manual proxy, "http://127.0.0.1 8080" with a blank before the port; ProxyType=2 with the
// auto-config file's URL in "Proxy Config Script"). After a change the running session is told
// to read it again (the KIO scheduler's reparse signal, through dbus-send when it is installed).

#include <string>

#include "browser/SystemProxy.h"

namespace orq::browser {

class KdeSystemProxy : public DesktopProxy {
public:
    // configDir: the folder of kioslaverc. searchPath: where dbus-send and KDE's configuration
    // tools are looked for (PATH). currentDesktop: XDG_CURRENT_DESKTOP.
    KdeSystemProxy(std::string configDir, std::string searchPath, std::string currentDesktop);
    // $XDG_CONFIG_HOME (or ~/.config), $PATH and $XDG_CURRENT_DESKTOP.
    static KdeSystemProxy fromEnvironment();

    bool set(std::string_view host, uint32_t port, ProxyMode mode) override;
    bool remove() override;
    ProxySnapshot capture() const override;
    bool pointsAt(std::string_view host, uint32_t port) const override;
    bool restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) override;
    std::string desktopName() const override { return "KDE PLASMA"; }
    std::string snapshotPrefix() const override { return "kde."; }
    // A Plasma session runs, KDE's configuration tools are installed, or kioslaverc exists.
    bool available() const override;

    std::string filePath() const { return m_configDir + "/kioslaverc"; }
    std::string problem() const override { return m_problem; }

private:
    // Sets the entries and deletes the keys named in drop.
    bool write(const std::vector<std::pair<std::string, std::string>>& entries,
               const std::vector<std::string>& drop = {});
    void tellSession() const;

    std::string m_configDir;
    std::string m_searchPath;
    std::string m_currentDesktop;
    std::string m_problem;
};

// The first executable of that name in the colon-separated folders; empty when none.
std::string findExecutable(const std::string& name, const std::string& searchPath);

}  // namespace orq::browser
