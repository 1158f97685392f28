#include "engine/WebProxyRewrite.h"

#include "engine/net/ByteBuffer.h"
#include "engine/ClientProtocol.h"
#include "engine/http/HeaderEdits.h"

namespace orq::engine {

bool webProxyRewrite(std::string& request, const Proxy& q) {
    // The request as text ends at its first zero byte.
    const size_t zero = request.find('\0');
    if (zero != std::string::npos) request.resize(zero);
    const size_t p1 = request.find("http://");
    const size_t p2 = p1 == std::string::npos ? std::string::npos : request.find("HTTP/1.", p1);
    if (p1 == std::string::npos || p2 == std::string::npos || p2 <= 7 || p1 + 7 >= p2) {
        return true;
    }
    const std::string url = request.substr(p1, p2 - 1 - p1);
    std::string rest = url.substr(7);

    std::string hostValue;
    const size_t hostLine = request.find("\nHost:");
    if (hostLine != std::string::npos) {
        const size_t valueStart = hostLine + 7;
        const size_t lineFeed = request.find('\n', hostLine + 1);
        const size_t end = lineFeed == std::string::npos ? request.size() : lineFeed - 1;
        if (valueStart < end && end <= request.size()) {
            hostValue = request.substr(valueStart, end - valueStart);
        }
    }

    // The script's URL is parsed like a request URL (a request line around it).
    ParsedTarget script;
    if (!parseHttpTarget("GET " + q.webUrl + " HTTP/1.0", script)) return false;

    std::string newUrl;
    const bool otherSite = hostValue.find(script.host) == std::string::npos;
    if (otherSite) {
        if (q.removeFlag && !q.removeText.empty()) {
            const size_t at = rest.find(q.removeText);
            if (at != std::string::npos) rest.erase(at, q.removeText.size());
        }
        newUrl = q.webUrl;
        if (q.addBefore) newUrl += q.addBeforeText;
        newUrl += rest;
        if (q.addAfter) newUrl += q.addAfterText;
    } else {
        // Already addressed to the script (a link in a page it served).
        newUrl = "http://" + rest;
        if (q.addAfter) newUrl += q.addAfterText;
    }
    const size_t form = newUrl.find("__script_get_form");
    const size_t question = newUrl.find('?');
    if (form != std::string::npos && form > 0 && question != std::string::npos && question > 0 &&
        question <= q.webUrl.size() && question < form) {
        newUrl.erase(question + 1, form - question - 1);
    }
    if (!url.empty()) {
        cutText(request, url, url.size());
        insertInRequestLine(request, p1, newUrl);
        if (otherSite) {
            removeHeader(request, "Host");
            addHeader(request, "Host", script.urlHost);
        }
    }
    return true;
}

bool webProxyRewrite(ByteBuffer& request, const Proxy& webProxy) {
    std::string text(request.view());
    if (!webProxyRewrite(text, webProxy)) return false;
    request.clear();
    request.appendText(text);
    return true;
}

}  // namespace orq::engine
