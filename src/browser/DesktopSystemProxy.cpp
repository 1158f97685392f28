#include "browser/KdeSystemProxy.h"
#include "browser/SystemProxy.h"

namespace orq::browser {

DesktopSystemProxy::DesktopSystemProxy() {
    m_owned.push_back(std::make_unique<GnomeSystemProxy>());
    m_owned.push_back(std::make_unique<KdeSystemProxy>(KdeSystemProxy::fromEnvironment()));
    for (const auto& d : m_owned) m_desktops.push_back(d.get());
}

DesktopSystemProxy::DesktopSystemProxy(std::vector<DesktopProxy*> desktops)
    : m_desktops(std::move(desktops)) {}

DesktopSystemProxy::~DesktopSystemProxy() = default;

template <typename Change>
bool DesktopSystemProxy::changeEach(Change change) {
    m_changed.clear();
    m_problems.clear();
    bool failed = false;
    for (DesktopProxy* d : m_desktops) {
        if (!d->available()) continue;
        if (change(*d)) {
            m_changed.push_back(d->desktopName());
            continue;
        }
        failed = true;
        std::string why = d->problem();
        m_problems.push_back(why.empty() ? d->desktopName() + ": THE SETTINGS COULD NOT BE WRITTEN."
                                         : why);
    }
    return !failed && !m_changed.empty();
}

bool DesktopSystemProxy::set(std::string_view host, uint32_t port, ProxyMode mode) {
    return changeEach([&](DesktopProxy& d) { return d.set(host, port, mode); });
}

bool DesktopSystemProxy::remove() {
    return changeEach([](DesktopProxy& d) { return d.remove(); });
}

ProxySnapshot DesktopSystemProxy::capture() const {
    ProxySnapshot all;
    for (DesktopProxy* d : m_desktops) {
        if (!d->available()) continue;
        ProxySnapshot one = d->capture();
        all.insert(one.begin(), one.end());
    }
    return all;
}

bool DesktopSystemProxy::pointsAt(std::string_view host, uint32_t port) const {
    for (DesktopProxy* d : m_desktops)
        if (d->available() && d->pointsAt(host, port)) return true;
    return false;
}

bool DesktopSystemProxy::restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) {
    bool ok = true;
    for (DesktopProxy* d : m_desktops)
        if (d->available()) ok = d->restore(saved, host, port) && ok;
    return ok;
}

}  // namespace orq::browser
