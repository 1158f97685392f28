#pragma once
// Edits of HTTP messages held in a byte buffer: the header operations, the request edits made
// when a request starts and in direct mode, and the direct-mode edit of a response's first piece.
//
// Header names are matched ignoring case and only at the start of a header line inside the
// header block, so a name inside another header ("X-User-Agent") or inside a body is never
// touched. Every function checks its offsets against the buffer; none reads outside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orq::engine {

constexpr size_t kNpos = std::string_view::npos;

// Request filter flags.
constexpr uint8_t kFilterApplets = 8;
constexpr uint8_t kFilterScripts = 16;
constexpr uint8_t kFilterWebProxy = 32;

// First occurrence of needle at or after from, ASCII letters compared ignoring case.
size_t findIgnoringCase(std::string_view hay, std::string_view needle, size_t from = 0);

// Where the header block of the message starting at `start` ends. A blank line is a line
// feed followed by an empty line ("\n\n", "\n\r\n"); the terminator of the last header line
// counts as part of it.
struct HeaderBlock {
    size_t end = 0;         // first byte of the last header line's line break (or the size)
    size_t bodyStart = 0;   // first byte after the blank line (or the size)
    bool complete = false;  // false: no blank line yet; everything from start is header
};
HeaderBlock findHeaderBlock(std::string_view msg, size_t start = 0);

// Offset of the first header line named `name` (without the colon) in the header block of the
// message at `start`; kNpos when there is none. The request or status line never matches.
size_t findHeaderLine(std::string_view msg, std::string_view name, size_t start = 0);

// The value of a header line found by findHeaderLine, without surrounding blanks and line break.
std::string_view headerLineValue(std::string_view msg, size_t lineStart);

// Removes the first header line named `name`, through its line feed. False when there is none.
bool removeHeader(std::string& msg, std::string_view name, size_t start = 0);

// Removes every header line named `name`; returns how many were removed.
size_t removeAllHeaders(std::string& msg, std::string_view name, size_t start = 0);

// Appends "\r\nname: value" as the last header line. Only when the header block is complete;
// line breaks in the value are dropped so a value can never start a header of its own.
bool addHeader(std::string& msg, std::string_view name, std::string_view value, size_t start = 0);

// Finds text ignoring case; when the next line feed after it lies at least n bytes after the
// found position, removes n bytes there.
bool cutText(std::string& buf, std::string_view text, size_t n);

// Inserts text at pos when pos lies before the first "\r\n" (the request line) and the text
// is not empty.
bool insertInRequestLine(std::string& buf, size_t pos, std::string_view text);

// The identity and filter options of a plain HTTP request, filled by the engine from the
// settings.
struct RequestEditOptions {
    bool blockApplets = false;
    bool blockScripts = false;
    bool changeIdentity = false;  // "CHANGE BROWSER AND COMPUTER INFORMATION"
    std::string_view userAgent;   // the effective User-Agent
    bool changeReferrer = false;
    std::string_view referrer;  // may be empty: an empty Referer is then sent
};

// The filter flags a request starts with.
uint8_t requestFilterFlags(const RequestEditOptions& options);

// Edits made when an HTTP request starts: cache validators removed (so the filter always sees
// a full page), User-Agent and Referer replaced as the options say.
void applyRequestEdits(std::string& request, const RequestEditOptions& options);

// Edits of a request sent straight to its origin (direct mode, or a lone web proxy): the
// absolute target becomes a path, "Pragma" and "Proxy-Connection" go, "Connection: close" is
// added.
void applyDirectModeEdits(std::string& request);

// Edits of a plain HTTP request forwarded to the last proxy of a chain: as a request sent
// directly, it asks for the connection to end after its response ("Proxy-Connection" goes
// with the other connection headers, "Connection: close" is added), so every request of the
// browser comes as a connection of its own and is edited, filtered and logged. The absolute
// target stays. A non-empty `proxyAuthorization` (the last proxy's own credentials) is added.
void applyChainedRequestEdits(std::string& request, std::string_view proxyAuthorization);

// The one "Proxy-Authorization" line of a request going to a proxy: the value, or none when
// it is empty.
void setProxyAuthorization(std::string& request, std::string_view value);

// Every "Proxy-Authorization" line goes: the client's credentials are for this agent alone,
// never for a website or a proxy of a chain.
void removeProxyCredentials(std::string& request);

// The absolute request target turned into origin form; only the request line changes.
bool makeRequestTargetPath(std::string& request);

// Direct mode, first response piece: the origin's Connection header is replaced by
// "Connection: close".
void applyDirectResponseEdits(std::string& piece);

// The same edits on the engine's buffers (the request's first piece, at most a few KiB).
class ByteBuffer;
bool removeHeader(ByteBuffer& msg, std::string_view name);
bool addHeader(ByteBuffer& msg, std::string_view name, std::string_view value);
bool cutText(ByteBuffer& buf, std::string_view text, size_t n);
bool insertInRequestLine(ByteBuffer& buf, size_t pos, std::string_view text);
void applyRequestEdits(ByteBuffer& request, const RequestEditOptions& options);
void applyDirectModeEdits(ByteBuffer& request);
void applyChainedRequestEdits(ByteBuffer& request, std::string_view proxyAuthorization);
void removeProxyCredentials(ByteBuffer& request);
void setProxyAuthorization(ByteBuffer& request, std::string_view value);

}  // namespace orq::engine
