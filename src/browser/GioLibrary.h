#pragma once
// GIO, opened the first time the desktop's proxy settings are touched rather than linked: the
// agent itself never needs it, and GIO with what it pulls in (GLib, GObject, libmount,
// libselinux, ...) would keep about 2 MiB resident in every run, also in the headless agent.

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

namespace orq::browser {

// The functions the system proxy writer calls, by their GIO names.
#define ORQ_GIO_FUNCTIONS(X)                       \
    X(g_error_free)                                \
    X(g_free)                                      \
    X(g_object_get)                                \
    X(g_object_new)                                \
    X(g_object_unref)                              \
    X(g_settings_backend_get_default)              \
    X(g_settings_get_int)                          \
    X(g_settings_get_string)                       \
    X(g_settings_get_value)                        \
    X(g_settings_new_full)                         \
    X(g_settings_schema_has_key)                   \
    X(g_settings_schema_source_get_default)        \
    X(g_settings_schema_source_lookup)             \
    X(g_settings_schema_source_new_from_directory) \
    X(g_settings_schema_source_ref)                \
    X(g_settings_schema_source_unref)              \
    X(g_settings_schema_unref)                     \
    X(g_settings_set_int)                          \
    X(g_settings_set_string)                       \
    X(g_settings_set_strv)                         \
    X(g_settings_set_value)                        \
    X(g_type_name)                                 \
    X(g_variant_get_type)                          \
    X(g_variant_parse)                             \
    X(g_variant_print)                             \
    X(g_variant_unref)

struct GioLibrary {
#define ORQ_GIO_POINTER(name) decltype(&::name) name = nullptr;
    ORQ_GIO_FUNCTIONS(ORQ_GIO_POINTER)
#undef ORQ_GIO_POINTER
};

// GIO, opened on the first call (thread-safe); null when it is not installed or lacks one
// of the functions, in which case the desktop's proxy settings count as unavailable.
const GioLibrary* gioLibrary();

}  // namespace orq::browser
