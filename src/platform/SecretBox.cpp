#include "SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "DataDir.h"

namespace orq::platform {

namespace {

constexpr std::string_view kMarker = "{orq-sb1}";
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

struct KeyState {
    std::mutex mutex;
    std::string overridePath;
    std::string loadedFrom;  // path the cached key came from; empty = none cached
    Key key{};
};

KeyState& state() {
    static KeyState s;
    return s;
}

std::string defaultKeyPath() {
    return configHome() + "/orvandelquistram/secret.key";
}

bool readAll(int fd, unsigned char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, out + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, data + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Reads an existing key. The file must be a regular file of ours holding exactly one key; a
// key readable by others is tightened to 0600.
bool readKey(const std::string& path, Key& key, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(key.size()) && readAll(fd, key.data(), key.size());
    if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    return ok;
}

bool createKey(const std::string& path, Key& key) {
    std::string dir = path.substr(0, path.rfind('/'));
    if (!dir.empty() && !ensureWritableDirectory(dir)) return false;
    if (!dir.empty()) ::chmod(dir.c_str(), 0700);
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    crypto_secretbox_keygen(key.data());
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // link() fails when another process created the key first; then that key wins.
    ok = ok && ::link(tmp.c_str(), path.c_str()) == 0;
    ::unlink(tmp.c_str());
    return ok;
}

// Loads the key, creating it on first use. Caller holds the state mutex.
bool obtainKey(KeyState& s, Key& key, bool create) {
    std::string path = s.overridePath.empty() ? defaultKeyPath() : s.overridePath;
    if (s.loadedFrom == path) {
        key = s.key;
        return true;
    }
    if (sodium_init() < 0) return false;
    bool missing = false;
    if (!readKey(path, key, missing)) {
        if (!missing || !create) return false;
        if (!createKey(path, key) && !readKey(path, key, missing)) return false;
    }
    s.key = key;
    s.loadedFrom = path;
    return true;
}

}  // namespace

std::string secretKeyPath() {
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    return s.overridePath.empty() ? defaultKeyPath() : s.overridePath;
}

void setSecretKeyPath(const std::string& path) {
    KeyState& s = state();
    std::lock_guard lock(s.mutex);
    s.overridePath = path;
    s.loadedFrom.clear();
    sodium_memzero(s.key.data(), s.key.size());
}

bool isProtectedSecret(std::string_view stored) {
    return stored.substr(0, kMarker.size()) == kMarker;
}

std::string protectSecret(std::string_view plain) {
    if (plain.empty()) return {};
    Key key;
    {
        KeyState& s = state();
        std::lock_guard lock(s.mutex);
        if (!obtainKey(s, key, true)) return {};
    }
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key.data());
    sodium_memzero(key.data(), key.size());
    std::string out(sodium_base64_ENCODED_LEN(box.size(), kBase64Variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(box.data()),
                      box.size(), kBase64Variant);
    out.resize(out.size() - 1);  // the encoder's terminating zero
    return std::string(kMarker) + out;
}

bool unprotectSecret(std::string_view stored, std::string& plain) {
    if (!isProtectedSecret(stored)) {
        plain.assign(stored);
        return true;
    }
    std::string_view body = stored.substr(kMarker.size());
    if (sodium_init() < 0) return false;
    std::string box(body.size(), '\0');  // base64 never decodes longer than its text
    size_t boxLen = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), body.data(),
                          body.size(), nullptr, &boxLen, &end, kBase64Variant) != 0 ||
        end != body.data() + body.size() ||
        boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    Key key;
    {
        KeyState& s = state();
        std::lock_guard lock(s.mutex);
        // Opening never creates a key: a new key could not open anything anyway.
        if (!obtainKey(s, key, false)) return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    size_t cipherLen = boxLen - crypto_secretbox_NONCEBYTES;
    std::string out(cipherLen - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                        nonce + crypto_secretbox_NONCEBYTES, cipherLen, nonce,
                                        key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) return false;
    plain = std::move(out);
    return true;
}

}  // namespace orq::platform
