#pragma once
// The content filter of held-back HTTP responses: the examination of a response's first piece,
// the removal of applets, scripts and web-proxy click handlers from HTML, and the edits made
// when a held-back response is sent, keeping its framing right.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orq::engine {

enum ContentKind : uint8_t {
    kContentNotExamined = 0,
    kContentHtml = 1,
    kContentJpeg = 2,
    kContentGif = 3,
    kContentPng = 4,
    kContentJavaScript = 5,
    kContentOther = 10,
};

// The kind of a response from its first piece. A piece without the end of its headers is
// kContentOther, and so is a body in a content or transfer coding other than identity or
// chunked: those bytes cannot be filtered and are streamed as they come.
ContentKind examineFirstPiece(std::string_view piece);

// Whether a response of this kind is held back until the upstream side closes.
inline bool holdsBack(ContentKind kind, uint8_t filterFlags) {
    return kind != kContentOther && kind != kContentNotExamined && filterFlags != 0;
}

// Removes applet blocks (flag 8), script blocks and no-script tags (16) and the web-proxy
// click handlers (32) from data[0, n), in place, in one linear pass per rule. Returns the new
// length. A block without a closing tag after it is left as it is.
size_t filterHtml(char* data, size_t n, uint8_t flags);

// One held-back response, edited when it is sent: its last-modified time becomes its date, an
// HTML body is filtered, and the framing is made to match what is sent (a chunked body is
// decoded and gets a Content-Length; a changed body gets its new length). A response that is
// cut short stays visibly cut short to the client.
class ContentFilter {
public:
    ContentFilter(std::string& response, ContentKind kind, uint8_t filterFlags)
        : m_response(response), m_kind(kind), m_flags(filterFlags) {}

    // Edits the response in place. Nothing happens unless the response is held back.
    void apply();

private:
    std::string& m_response;
    ContentKind m_kind;
    uint8_t m_flags;
};

}  // namespace orq::engine
