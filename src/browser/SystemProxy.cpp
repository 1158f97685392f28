#include "browser/SystemProxy.h"

#include <memory>
#include <string_view>

#include "browser/GioLibrary.h"

namespace orq::browser {

namespace {

// Only called once a Store has been opened on GIO, so GIO is there.
const GioLibrary& gio() {
    return *gioLibrary();
}

constexpr char kSchema[] = "org.gnome.system.proxy";
constexpr const char* kChildren[] = {"http", "https", "socks"};

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) gio().g_object_unref(p);
    }
};
struct SchemaSourceUnref {
    void operator()(GSettingsSchemaSource* p) const {
        if (p) gio().g_settings_schema_source_unref(p);
    }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* p) const {
        if (p) gio().g_settings_schema_unref(p);
    }
};
struct VariantUnref {
    void operator()(GVariant* p) const {
        if (p) gio().g_variant_unref(p);
    }
};

using SettingsPtr = std::unique_ptr<GSettings, GObjectUnref>;
using SourcePtr = std::unique_ptr<GSettingsSchemaSource, SchemaSourceUnref>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One use of the desktop's settings store, on a store object of its own. The store object GIO
// keeps for the whole process may hold an old picture of the store: dconf's tells its reader
// of changes through a shared-memory flag in the runtime folder, and whenever that flag is
// not seen (a process whose XDG_RUNTIME_DIR is not dconf-service's, a stale mapping) it goes
// on reading the values it first read, even its own writes once they are done. Judged on such
// a picture, the exit found the desktop no longer pointing at the agent and put nothing back.
// A store object made for the one use reads the store as it is now, and its writes are
// flushed (synced) before it goes.
class Store {
public:
    Store() {
        if (!gioLibrary()) return;
        GSettingsBackend* shared = gio().g_settings_backend_get_default();
        if (!shared) return;
        const GType type = G_OBJECT_TYPE(shared);
        // Without a settings store (no dconf) GIO falls back to keeping settings in memory,
        // where no other program sees them: a write there would be reported as done while
        // nothing changed. Read there all the same; there is only the one picture.
        m_shared = std::string_view(gio().g_type_name(type)) != "GMemorySettingsBackend";
        if (m_shared) {
            m_backend = static_cast<GSettingsBackend*>(gio().g_object_new(type, nullptr));
            gio().g_object_unref(shared);
        } else {
            m_backend = shared;
        }
    }
    ~Store() {
        if (!m_backend) return;
        auto* store = G_SETTINGS_BACKEND_GET_CLASS(m_backend);
        if (store->sync) store->sync(m_backend);
        gio().g_object_unref(m_backend);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // False when there is no store other programs read.
    bool shared() const { return m_shared; }

    // The settings object of one schema, or null when the schema is not installed:
    // g_settings_new would abort the program instead.
    SettingsPtr open(const std::string& schemaDir, const std::string& id) const {
        if (!m_backend) return nullptr;
        SourcePtr source;
        if (schemaDir.empty()) {
            GSettingsSchemaSource* def = gio().g_settings_schema_source_get_default();
            if (!def) return nullptr;
            source.reset(gio().g_settings_schema_source_ref(def));
        } else {
            GError* error = nullptr;
            source.reset(gio().g_settings_schema_source_new_from_directory(schemaDir.c_str(),
                                                                           nullptr, FALSE, &error));
            if (error) gio().g_error_free(error);
            if (!source) return nullptr;
        }
        SchemaPtr schema(gio().g_settings_schema_source_lookup(source.get(), id.c_str(), TRUE));
        if (!schema) return nullptr;
        return SettingsPtr(gio().g_settings_new_full(schema.get(), m_backend, nullptr));
    }

private:
    GSettingsBackend* m_backend = nullptr;
    bool m_shared = false;
};

bool hasKey(GSettings* settings, const char* key) {
    GSettingsSchema* schema = nullptr;
    gio().g_object_get(settings, "settings-schema", &schema, nullptr);
    SchemaPtr owned(schema);
    return schema && gio().g_settings_schema_has_key(schema, key);
}

// The keys a snapshot holds: (child schema or empty, key).
struct SnapshotKey {
    const char* child;
    const char* key;
};
constexpr SnapshotKey kSnapshotKeys[] = {
    {"", "ignore-hosts"}, {"http", "host"},       {"http", "port"},
    {"https", "host"},    {"https", "port"},      {"socks", "host"},
    {"socks", "port"},    {"", "autoconfig-url"}, {"", "mode"},  // mode last
};

std::string snapshotName(const SnapshotKey& k) {
    return *k.child ? std::string(k.child) + "." + k.key : std::string(k.key);
}

// A string key of the proxy schema; empty when it is not there.
std::string readString(const Store& store, const std::string& schemaDir, const char* key) {
    SettingsPtr proxy = store.open(schemaDir, kSchema);
    if (!proxy || !hasKey(proxy.get(), key)) return {};
    gchar* value = gio().g_settings_get_string(proxy.get(), key);
    std::string out = value ? value : "";
    gio().g_free(value);
    return out;
}

}  // namespace

std::string pacFileUrl(std::string_view host, uint32_t port) {
    const bool v6 = host.find(':') != std::string_view::npos;
    return "http://" + std::string(v6 ? "[" : "") + std::string(host) + (v6 ? "]" : "") + ":" +
           std::to_string(port) + kPacFilePath;
}

bool GnomeSystemProxy::available() const {
    const Store store;
    SettingsPtr proxy = store.open(m_schemaDir, kSchema);
    return store.shared() && proxy && hasKey(proxy.get(), "mode");
}

bool GnomeSystemProxy::set(std::string_view host, uint32_t port, ProxyMode mode) {
    if (port == 0 || port > 65535) return false;
    const Store store;
    SettingsPtr proxy = store.open(m_schemaDir, kSchema);
    if (!store.shared() || !proxy || !hasKey(proxy.get(), "mode")) return false;
    // The addresses first and the mode last, so a failure never switches the desktop to a
    // half-written proxy.
    if (mode == ProxyMode::Automatic) {
        if (!hasKey(proxy.get(), "autoconfig-url")) return false;
        const std::string url = pacFileUrl(host, port);
        return gio().g_settings_set_string(proxy.get(), "autoconfig-url", url.c_str()) &&
               gio().g_settings_set_string(proxy.get(), "mode", "auto");
    }
    if (!hasKey(proxy.get(), "ignore-hosts")) return false;
    std::string hostText(host);
    bool ok = true;
    for (const char* child : kChildren) {
        SettingsPtr s = store.open(m_schemaDir, std::string(kSchema) + "." + child);
        if (!s || !hasKey(s.get(), "host") || !hasKey(s.get(), "port")) return false;
        ok = gio().g_settings_set_string(s.get(), "host", hostText.c_str()) && ok;
        ok = gio().g_settings_set_int(s.get(), "port", static_cast<gint>(port)) && ok;
    }
    const gchar* const local[] = {"localhost", "127.0.0.0/8", "::1", nullptr};
    ok = ok && gio().g_settings_set_strv(proxy.get(), "ignore-hosts", local);
    ok = ok && gio().g_settings_set_string(proxy.get(), "mode", "manual");
    return ok;
}

bool GnomeSystemProxy::remove() {
    const Store store;
    SettingsPtr proxy = store.open(m_schemaDir, kSchema);
    if (!store.shared() || !proxy || !hasKey(proxy.get(), "mode")) return false;
    return gio().g_settings_set_string(proxy.get(), "mode", "none");
}

ProxySnapshot GnomeSystemProxy::capture() const {
    ProxySnapshot saved;
    if (!available()) return saved;
    const Store store;
    for (const SnapshotKey& k : kSnapshotKeys) {
        std::string id = *k.child ? std::string(kSchema) + "." + k.child : std::string(kSchema);
        SettingsPtr s = store.open(m_schemaDir, id);
        if (!s || !hasKey(s.get(), k.key)) continue;
        VariantPtr value(gio().g_settings_get_value(s.get(), k.key));
        gchar* text = gio().g_variant_print(value.get(), TRUE);
        saved[snapshotPrefix() + snapshotName(k)] = text;
        gio().g_free(text);
    }
    return saved;
}

bool GnomeSystemProxy::pointsAt(std::string_view host, uint32_t port) const {
    std::string mode, h;
    int p = 0;
    if (!read(mode, "http", h, p)) return false;
    if (mode == "auto")
        return readString(Store(), m_schemaDir, "autoconfig-url") == pacFileUrl(host, port);
    return mode == "manual" && h == host && static_cast<uint32_t>(p) == port;
}

bool GnomeSystemProxy::restore(const ProxySnapshot& saved, std::string_view host, uint32_t port) {
    if (!pointsAt(host, port)) return true;
    const Store store;
    bool ok = true;
    for (const SnapshotKey& k : kSnapshotKeys) {
        auto it = saved.find(snapshotPrefix() + snapshotName(k));
        if (it == saved.end()) continue;
        std::string id = *k.child ? std::string(kSchema) + "." + k.child : std::string(kSchema);
        SettingsPtr s = store.open(m_schemaDir, id);
        if (!s || !hasKey(s.get(), k.key)) {
            ok = false;
            continue;
        }
        // Parsed as the type the key holds, so a damaged saved text cannot store a wrong type.
        VariantPtr current(gio().g_settings_get_value(s.get(), k.key));
        GError* error = nullptr;
        GVariant* value = gio().g_variant_parse(gio().g_variant_get_type(current.get()),
                                                it->second.c_str(), nullptr, nullptr, &error);
        if (error) gio().g_error_free(error);
        if (!value) {
            ok = false;
            continue;
        }
        ok = gio().g_settings_set_value(s.get(), k.key, value) && ok;
        gio().g_variant_unref(value);  // not floating: set_value took a reference of its own
    }
    return ok;
}

bool GnomeSystemProxy::read(std::string& mode, std::string_view child, std::string& host,
                            int& port) const {
    const Store store;
    SettingsPtr proxy = store.open(m_schemaDir, kSchema);
    SettingsPtr s = store.open(m_schemaDir, std::string(kSchema) + "." + std::string(child));
    if (!proxy || !s || !hasKey(proxy.get(), "mode") || !hasKey(s.get(), "host") ||
        !hasKey(s.get(), "port"))
        return false;
    gchar* m = gio().g_settings_get_string(proxy.get(), "mode");
    gchar* h = gio().g_settings_get_string(s.get(), "host");
    mode = m ? m : "";
    host = h ? h : "";
    gio().g_free(m);
    gio().g_free(h);
    port = gio().g_settings_get_int(s.get(), "port");
    return true;
}

}  // namespace orq::browser
