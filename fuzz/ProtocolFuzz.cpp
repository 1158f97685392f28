// Client protocol recognition, target parsing and the web-proxy rewrite over arbitrary first
// bytes, as a browser (or anyone else) may send them to the listen port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/ByteBuffer.h"
#include "engine/ClientProtocol.h"
#include "engine/WebProxyRewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orq::engine;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ParsedTarget target;
    switch (recogniseProtocol(bytes)) {
        case kProtoHttp:
            parseHttpTarget(bytes, target);
            break;
        case kProtoHttps:
            parseConnectTarget(bytes, target);
            break;
        case kProtoSocks4:
            parseSocks4Target(bytes, target);
            break;
        case kProtoSocks4a:
            parseSocks4aTarget(bytes, target);
            break;
        default:
            break;
    }
    // A first message read whole is always one the recognition knows, and never longer than
    // what arrived.
    const FirstMessageScan scan = scanFirstMessage(bytes, 4096);
    if (scan.state == FirstMessage::Complete) {
        if (scan.length == 0 || scan.length > size) std::abort();
        if (recogniseProtocol(bytes.substr(0, scan.length)) == kProtoNone) std::abort();
    }

    // The SOCKS5 request and sub-negotiation parsers see whatever follows a greeting. A
    // request is served only when nothing refuses it, and then names hold no zero byte.
    socks5AuthLength(bytes);
    if (socks5RequestLength(bytes) > 0) {
        const bool served = parseSocks5Request(bytes, target);
        if (served != (socks5RequestRefusal(bytes) == kSocks5Succeeded)) std::abort();
        if (served && target.host.find('\0') != std::string::npos) std::abort();
    }
    parseHttpTarget(bytes, target);
    parseConnectTarget(bytes, target);
    parseSocks4aTarget(bytes, target);

    // The rewrite for a web proxy, with the script's flags taken from the input too.
    orq::Proxy script;
    script.webUrl =
        size % 3 ? "http://wp.test/cgi/p?u=__script_get_form" : std::string(bytes.substr(0, 40));
    script.addBefore = size & 1;
    script.addBeforeText = "pre/";
    script.addAfter = size & 2;
    script.addAfterText = "&x";
    script.removeFlag = size & 4;
    script.removeText = std::string(bytes.substr(size / 2, 3));
    std::string request(bytes);
    webProxyRewrite(request, script);

    // The buffer's searches treat the data as text up to its first zero.
    ByteBuffer buffer(static_cast<int>(size % 64));
    buffer.append(data, static_cast<int>(size));
    const std::string_view needle = bytes.substr(0, size % 7);
    const int from = static_cast<int>(size % 13);
    buffer.find(needle, from);
    buffer.findIgnoreCase(needle, from);
    buffer.byteAt(static_cast<int>(size));
    buffer.remove(from, static_cast<int>(size % 5));
    buffer.insertText(from, needle);
    return 0;
}
