#pragma once
// One download through libcurl: a page over HTTP or HTTPS (certificates checked against the
// system's trust store and an optional CA file), directly or through a proxy (HTTP, with
// CONNECT for HTTPS pages or always when asked; SOCKS4, SOCKS4A, SOCKS5 with or without a
// login), redirects within a bound, gzip undone. The transfer runs on libcurl's multi
// interface, so another thread can cut it short at once through its FetchCancel.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orq::fetch {

struct FetchProxy {
    enum class Kind { None, Http, Socks4, Socks4a, Socks5 };
    Kind kind = Kind::None;
    std::string host;
    uint32_t port = 0;
    std::string login;  // sent when not empty (Basic for HTTP, RFC 1929 for SOCKS5)
    std::string password;
    bool alwaysConnect = false;  // HTTP: CONNECT for plain pages too
};

struct FetchRequest {
    std::string url;
    // "Name: value" lines; "Name:" keeps libcurl from sending a header of its own.
    std::vector<std::string> headers;
    FetchProxy proxy;
    int connectTimeoutMs = 7000;
    int stallTimeoutMs = 0;      // > 0: give up when nothing arrives for this long (whole seconds)
    int totalTimeoutMs = 0;      // > 0: the whole transfer
    size_t maxBytes = 8u << 20;  // of the body; the rest is not downloaded
    long maxRedirects = 5;
    std::string caFile;  // trusted besides the system's store
    // A socket already connected (to the proxy when there is one, else to the URL's host);
    // libcurl takes it over and closes it. -1: libcurl connects itself.
    int connectedSocket = -1;
};

enum class FetchFailure {
    None,
    WrongUrl,
    HostNotFound,
    ConnectionFailed,
    Tls,
    NoAnswer,
    Cancelled
};

struct FetchResult {
    FetchFailure failure = FetchFailure::None;
    long status = 0;         // of the last response; 0 when none came
    std::string head;        // that response's status line and header lines, through the blank line
    std::string body;        // its body with the content encoding undone
    std::string error;       // libcurl's words for a failure
    bool truncated = false;  // the body reached maxBytes
    uint32_t connectMs = 0;  // until the connection (and a proxy's CONNECT) was made
    uint32_t totalMs = 0;
    bool ok() const { return failure == FetchFailure::None; }
};

// Lets another thread stop a transfer: the transfer sees it within one poll (100 ms at most).
class FetchCancel {
public:
    void cancel() { m_cancelled.store(true); }
    void reset() { m_cancelled.store(false); }
    bool cancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

// Runs the transfer on the calling thread. `connected` (when given) is called once the
// connection stands, just before the request is sent.
FetchResult fetchPage(const FetchRequest& request, const FetchCancel* cancel = nullptr,
                      const std::function<void()>& connected = {});

// "TLS FAILURE: ..." style words for a failure, upper case, one line.
std::string failureText(const FetchResult& result);

}  // namespace orq::fetch
