#pragma once
// The checker script contract, shared by the proxy checker, the chain checker and the
// checker script server: the request sent through a proxy, the marker the script prints,
// how a reply is judged and the page the script answers with.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orq {
class Settings;
}

namespace orq::engine {
class ByteBuffer;
class TunnelSocket;
}  // namespace orq::engine

namespace orq::checking {

// Printed only by the checker script, so a page cache or captive portal that answers
// "200 OK" is not taken for it.
inline constexpr std::string_view kCheckerMarker = "ORQCHECKSCRIPT!";

// The header variables the script reports, in the order it prints them.
inline constexpr std::string_view kProxyHeaderVariables[] = {
    "HTTP_X_FORWARDED_FOR", "HTTP_FORWARDED", "HTTP_VIA", "HTTP_PROXY_CONNECTION"};

// Where the script lives: host and port parsed from the script URL.
struct ScriptAddress {
    std::string host;
    uint32_t port = 80;
};

// "scheme://host[:port][/...]" (443 by default for https); false when no host can be parsed.
bool parseScriptUrl(std::string_view url, ScriptAddress& out);

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string base64Encode(std::string_view bytes);

// The GET request of the contract for the settings' script URL; the Authorization header is
// added only when withAuthorization is true.
std::string checkerRequest(const Settings& settings, const std::string& scriptHost,
                           bool withAuthorization);
// The same request for another URL (a judge's), with the check's token when not empty.
std::string checkerRequest(const Settings& settings, const std::string& url,
                           const std::string& host, bool withAuthorization,
                           const std::string& token = {});

// True when the reply starts with "HTTP", contains "200 OK" and the marker.
bool isCheckerReply(std::string_view reply);
// True when the body holds nothing but what the script prints: the marker, "NAME = value"
// lines of server variables and " COUNTRY==" (a proxy that adds to the page fails this).
bool isScriptPageForm(std::string_view body);
// The value of a "NAME = value" line of the script's page; empty when there is none.
std::string scriptPageValue(std::string_view body, std::string_view name);

// Anonymity of a checker reply: TRANSPARENT when the user's own address shows (a forwarded
// address header, the tunnel address while the tunnel is used, or a public local address),
// ANONYMOUS when proxy headers show without it, else HIGH ANONYMOUS.
uint8_t classifyAnonymity(std::string_view reply, const Settings& settings);

// Reads the script's reply into the buffer: waits up to the socket's time-out for the first
// piece, then goes on reading until the reply is complete (by its framing or the close), the
// time-out passes or kMaxReply bytes are held. Proxies often send the header block and the
// body in separate pieces, and the marker is in the body. Returns the bytes held (0 for
// none).
inline constexpr int kMaxReply = 256 * 1024;
int receiveScriptReply(engine::TunnelSocket& socket, engine::ByteBuffer& buffer);

// The page the checker script answers with: the marker, every proxy header variable that
// arrived with its value, the check's token when one came, the peer's address and, when
// known, " COUNTRY==" and the numeric country code. `headers` are (variable name, value)
// pairs as a CGI server names them.
std::string checkerPage(const std::vector<std::pair<std::string, std::string>>& headers,
                        const std::string& peerAddress, const std::string& countryCode);

}  // namespace orq::checking
