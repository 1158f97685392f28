// A stand-in for the machine's resolver, loaded with LD_PRELOAD into a program under test.
// Every name that program asks to look up is appended, one per line, to the file named by
// ORQ_SHIM_LOG; names listed in ORQ_SHIM_MAP ("name=address,name=address") are answered with
// that address, so peers on loopback can serve names no real resolver knows.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool isNumeric(const char* name) {
    unsigned char buf[16];
    return inet_pton(AF_INET, name, buf) == 1 || inet_pton(AF_INET6, name, buf) == 1;
}

void record(const char* name) {
    if (!name || isNumeric(name)) return;
    const char* path = std::getenv("ORQ_SHIM_LOG");
    if (!path || !*path) return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[512];
    const size_t n = std::strlen(name) < sizeof line - 2 ? std::strlen(name) : sizeof line - 2;
    std::memcpy(line, name, n);
    line[n] = '\n';
    // One write per line: lines of several processes never interleave.
    (void)!::write(fd, line, n + 1);
    ::close(fd);
}

// The mapped address for a name, copied into `out`; the name itself when it is not mapped.
const char* mapped(const char* name, char* out, size_t size) {
    const char* map = std::getenv("ORQ_SHIM_MAP");
    if (!name || !map) return name;
    const size_t len = std::strlen(name);
    for (const char* p = map; *p;) {
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(end - p)));
        if (eq && size_t(eq - p) == len && strncasecmp(p, name, len) == 0 &&
            size_t(end - eq - 1) < size) {
            std::memcpy(out, eq + 1, size_t(end - eq - 1));
            out[end - eq - 1] = '\0';
            return out;
        }
        p = *end ? end + 1 : end;
    }
    return name;
}

template <typename F>
F real(const char* symbol) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int getaddrinfo(const char* node, const char* chain, const struct addrinfo* hints,
                struct addrinfo** res) {
    static const auto next =
        real<int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**)>(
            "getaddrinfo");
    record(node);
    char buf[64];
    return next(mapped(node, buf, sizeof buf), chain, hints, res);
}

struct hostent* gethostbyname(const char* name) {
    static const auto next = real<struct hostent* (*)(const char*)>("gethostbyname");
    record(name);
    char buf[64];
    return next(mapped(name, buf, sizeof buf));
}

struct hostent* gethostbyname2(const char* name, int af) {
    static const auto next = real<struct hostent* (*)(const char*, int)>("gethostbyname2");
    record(name);
    char buf[64];
    return next(mapped(name, buf, sizeof buf), af);
}

int gethostbyname_r(const char* name, struct hostent* ret, char* buf, size_t len,
                    struct hostent** result, int* err) {
    static const auto next =
        real<int (*)(const char*, struct hostent*, char*, size_t, struct hostent**, int*)>(
            "gethostbyname_r");
    record(name);
    char m[64];
    return next(mapped(name, m, sizeof m), ret, buf, len, result, err);
}

int gethostbyname2_r(const char* name, int af, struct hostent* ret, char* buf, size_t len,
                     struct hostent** result, int* err) {
    static const auto next =
        real<int (*)(const char*, int, struct hostent*, char*, size_t, struct hostent**, int*)>(
            "gethostbyname2_r");
    record(name);
    char m[64];
    return next(mapped(name, m, sizeof m), af, ret, buf, len, result, err);
}

}  // extern "C"
