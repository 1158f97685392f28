#include "browser/GioLibrary.h"

#include <dlfcn.h>

namespace orq::browser {

namespace {
GioLibrary* load() {
    // Kept open for the rest of the run: GIO cannot be unloaded safely once its types exist.
    void* handle = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static GioLibrary library;
    bool complete = true;
#define ORQ_GIO_LOAD(name)                                                           \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name != nullptr;
    ORQ_GIO_FUNCTIONS(ORQ_GIO_LOAD)
#undef ORQ_GIO_LOAD
    return complete ? &library : nullptr;
}
}  // namespace

const GioLibrary* gioLibrary() {
    static GioLibrary* const library = load();
    return library;
}

}  // namespace orq::browser
