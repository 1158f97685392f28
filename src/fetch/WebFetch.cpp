#include "fetch/WebFetch.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace orq::fetch {

namespace {

// The system's trust store, hashed the way OpenSSL looks certificates up.
constexpr const char* kSystemCertificates = "/etc/ssl/certs";

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiFree {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transfer {
    FetchResult* result = nullptr;
    size_t maxBytes = 0;
    int socket = -1;  // handed over, not yet taken by libcurl
    const std::function<void()>* connected = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string& body = t->result->body;
    if (body.size() + n > t->maxBytes) {
        body.append(data, t->maxBytes - body.size());
        t->result->truncated = true;
        return 0;  // stops the download: the rest is not wanted
    }
    body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // Each response (a redirect, an interim 100) starts a head of its own: the page is the
    // last one's.
    if (line.starts_with("HTTP/")) {
        t->result->head.clear();
        t->result->body.clear();
    }
    t->result->head.append(line);
    return n;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr*) {
    auto* t = static_cast<Transfer*>(user);
    const int fd = t->socket;
    t->socket = -1;  // one connection only: a second one (a redirect elsewhere) fails
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int onSocketOptions(void*, curl_socket_t, curlsocktype) {
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

int onConnected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    if (t->connected && *t->connected) (*t->connected)();
    return CURL_PREREQFUNC_OK;
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

FetchFailure failureOf(CURLcode code, const FetchResult& result) {
    if (code == CURLE_OK) return FetchFailure::None;
    // The body reached its bound: what came is the page.
    if (code == CURLE_WRITE_ERROR && result.truncated) return FetchFailure::None;
    if (isTlsFailure(code)) return FetchFailure::Tls;
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FetchFailure::WrongUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchFailure::HostNotFound;
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
            return FetchFailure::ConnectionFailed;
        case CURLE_OPERATION_TIMEDOUT:
            // A page whose server never closes ends when it stalls, as a receive that waits too
            // long ends the download; a connect that timed out got nothing.
            if (result.status != 0) return FetchFailure::None;
            return result.connectMs == 0 ? FetchFailure::ConnectionFailed : FetchFailure::NoAnswer;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
            // The connection broke after the response began: what came is the page, as a
            // receive that fails ends the download.
            return result.status != 0 ? FetchFailure::None : FetchFailure::NoAnswer;
        default:
            return FetchFailure::NoAnswer;
    }
}

long proxyType(FetchProxy::Kind kind) {
    switch (kind) {
        case FetchProxy::Kind::Socks4:
            return CURLPROXY_SOCKS4;
        case FetchProxy::Kind::Socks4a:
            return CURLPROXY_SOCKS4A;
        case FetchProxy::Kind::Socks5:
            return CURLPROXY_SOCKS5;
        default:
            return CURLPROXY_HTTP;
    }
}

bool isDirectory(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t millis(CURL* easy, CURLINFO what) {
    curl_off_t us = 0;
    if (curl_easy_getinfo(easy, what, &us) != CURLE_OK || us <= 0) return 0;
    return static_cast<uint32_t>(std::min<curl_off_t>(us / 1000 + 1, UINT32_MAX));
}

}  // namespace

FetchResult fetchPage(const FetchRequest& request, const FetchCancel* cancel,
                      const std::function<void()>& connected) {
    initialiseOnce();
    FetchResult result;
    Transfer transfer{&result, request.maxBytes, request.connectedSocket, &connected};
    auto giveUp = [&](FetchFailure failure, const char* why) {
        if (transfer.socket >= 0) ::close(transfer.socket);
        result.failure = failure;
        result.error = why;
        return result;
    };
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    if (!easy || !multi) return giveUp(FetchFailure::NoAnswer, "out of memory");
    if (request.url.find('\0') != std::string::npos)
        return giveUp(FetchFailure::WrongUrl, "URL with a zero byte");
    CURL* e = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can undo
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        // The user's CA file besides the system's store, not instead of it.
        curl_easy_setopt(e, CURLOPT_CAINFO, request.caFile.c_str());
        if (isDirectory(kSystemCertificates))
            curl_easy_setopt(e, CURLOPT_CAPATH, kSystemCertificates);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(request.connectTimeoutMs, 1)));
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    if (request.stallTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         long(std::max(request.stallTimeoutMs / 1000, 1)));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // No proxy from the environment: the program's own settings say where requests go.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    std::string proxyUrl;
    if (request.proxy.kind != FetchProxy::Kind::None) {
        const std::string& h = request.proxy.host;
        proxyUrl = (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" +
                   std::to_string(request.proxy.port);
        curl_easy_setopt(e, CURLOPT_PROXY, proxyUrl.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, proxyType(request.proxy.kind));
        if (request.proxy.kind == FetchProxy::Kind::Http) {
            if (request.proxy.alwaysConnect) curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        }
        if (!request.proxy.login.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, request.proxy.login.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
        }
    }
    if (request.connectedSocket >= 0) {
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &transfer);
        curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, onSocketOptions);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    std::unique_ptr<curl_slist, ListFree> headers;
    for (const std::string& h : request.headers) {
        if (h.find_first_of("\r\n") != std::string::npos || h.find('\0') != std::string::npos)
            continue;  // one header is one line
        curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
        if (!grown) return giveUp(FetchFailure::NoAnswer, "out of memory");
        (void)headers.release();
        headers.reset(grown);
    }
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    curl_multi_add_handle(multi.get(), e);
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        if (cancel && cancel->cancelled()) {
            curl_multi_remove_handle(multi.get(), e);
            return giveUp(FetchFailure::Cancelled, "cancelled");
        }
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    result.connectMs =
        std::max(millis(e, CURLINFO_CONNECT_TIME_T), millis(e, CURLINFO_APPCONNECT_TIME_T));
    if (request.proxy.kind != FetchProxy::Kind::None || request.connectedSocket >= 0)
        result.connectMs = std::max(result.connectMs, millis(e, CURLINFO_PRETRANSFER_TIME_T));
    result.totalMs = millis(e, CURLINFO_TOTAL_TIME_T);
    curl_multi_remove_handle(multi.get(), e);
    result.failure = failureOf(code, result);
    if (!result.ok()) result.error = error[0] ? error : curl_easy_strerror(code);
    if (transfer.socket >= 0) ::close(transfer.socket);  // never taken over
    return result;
}

std::string failureText(const FetchResult& result) {
    std::string words;
    switch (result.failure) {
        case FetchFailure::None:
            return {};
        case FetchFailure::WrongUrl:
            words = "WRONG URL";
            break;
        case FetchFailure::HostNotFound:
            words = "HOST NOT FOUND";
            break;
        case FetchFailure::ConnectionFailed:
            words = "CONNECTION FAILED";
            break;
        case FetchFailure::Tls:
            words = "CERTIFICATE OR TLS FAILURE: " + result.error;
            break;
        case FetchFailure::NoAnswer:
            words = "NO ANSWER";
            break;
        case FetchFailure::Cancelled:
            words = "CANCELLED";
            break;
    }
    for (char& c : words) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return words;
}

}  // namespace orq::fetch
