#pragma once
// A plain HTTP request rewritten for a web proxy (a script that fetches the page named in its
// own URL): the absolute URL of the request line becomes the script's URL followed by the
// page's address, and the Host header names the script's host.

#include <string>

#include "core/Records.h"

namespace orq::engine {

class ByteBuffer;

// Rewrites the request text in place for the web proxy. A request without an absolute
// "http://" URL before its "HTTP/1." is left as it is (true). False when the web proxy's
// WEB PROXY URL cannot be parsed.
bool webProxyRewrite(std::string& request, const Proxy& webProxy);
bool webProxyRewrite(ByteBuffer& request, const Proxy& webProxy);

}  // namespace orq::engine
