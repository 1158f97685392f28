#include "engine/ContentFilter.h"

#include <cstring>

#include "engine/http/HeaderEdits.h"
#include "engine/http/HttpFraming.h"

namespace orq::engine {

namespace {

constexpr std::string_view kWebProxyClick = " onclick=\"return qs(this);\"";

// Removes every open...close block (the close tag found after the opening one), compacting
// data[0, n) in place; returns the new length. The text is read ahead of where it is written,
// so one pass suffices: linear in n.
size_t removeBlocks(char* data, size_t n, std::string_view open, std::string_view close) {
    const std::string_view text(data, n);
    size_t r = 0;
    size_t w = 0;
    for (;;) {
        const size_t at = findIgnoringCase(text, open, r);
        if (at == kNpos) break;
        const size_t end = findIgnoringCase(text, close, at + 1);
        // No closing tag after this opening one means none after any later one either.
        if (end == kNpos) break;
        std::memmove(data + w, data + r, at - r);
        w += at - r;
        r = end + close.size();
    }
    std::memmove(data + w, data + r, n - r);
    return w + (n - r);
}

void blankAll(char* data, size_t n, std::string_view tag) {
    const std::string_view text(data, n);
    for (size_t at = findIgnoringCase(text, tag); at != kNpos;
         at = findIgnoringCase(text, tag, at + tag.size())) {
        std::memset(data + at, ' ', tag.size());
    }
}

size_t removeAll(char* data, size_t n, std::string_view what) {
    const std::string_view text(data, n);
    size_t r = 0;
    size_t w = 0;
    for (size_t at = findIgnoringCase(text, what); at != kNpos;
         at = findIgnoringCase(text, what, r)) {
        std::memmove(data + w, data + r, at - r);
        w += at - r;
        r = at + what.size();
    }
    std::memmove(data + w, data + r, n - r);
    return w + (n - r);
}

std::string hex(size_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// Filters data[begin, end) of buf when the response is HTML; returns the new end.
size_t filterBody(std::string& buf, size_t begin, size_t end, ContentKind kind, uint8_t flags) {
    if (kind != kContentHtml || end <= begin) return end;
    return begin + filterHtml(buf.data() + begin, end - begin, flags);
}

}  // namespace

ContentKind examineFirstPiece(std::string_view piece) {
    if (piece.find("\r\n\r\n") == kNpos) return kContentOther;
    const std::string_view type = "content-type: ";
    const size_t at = findIgnoringCase(piece, type);
    if (at == kNpos) return kContentOther;
    const size_t from = at + type.size();
    ContentKind kind = kContentOther;
    if (findIgnoringCase(piece, "text/html", from) != kNpos) {
        kind = kContentHtml;
    } else if (findIgnoringCase(piece, "image/jpeg", from) != kNpos) {
        kind = kContentJpeg;
    } else if (findIgnoringCase(piece, "image/gif", from) != kNpos) {
        kind = kContentGif;
    } else if (findIgnoringCase(piece, "image/png", from) != kNpos) {
        kind = kContentPng;
    } else if (findIgnoringCase(piece, "application/x-javascript", from) != kNpos ||
               findIgnoringCase(piece, "text/javascript", from) != kNpos) {
        kind = kContentJavaScript;
    }
    if (kind == kContentOther) return kind;
    // Compressed bytes cannot be filtered: such a response is streamed as it comes. So is one
    // whose final headers are not all in this piece.
    const size_t start = finalResponseStart(piece);
    if (start == kNpos || !findHeaderBlock(piece, start).complete) return kContentOther;
    if (responseFraming(piece, start).framing == BodyFraming::Unfilterable) return kContentOther;
    return kind;
}

size_t filterHtml(char* data, size_t n, uint8_t flags) {
    if (flags & kFilterApplets) n = removeBlocks(data, n, "<applet", "</applet>");
    if (flags & kFilterScripts) {
        n = removeBlocks(data, n, "<script", "</script>");
        // The no-script alternatives of the page become visible.
        blankAll(data, n, "<noscript>");
        blankAll(data, n, "</noscript>");
    }
    if (flags & kFilterWebProxy) n = removeAll(data, n, kWebProxyClick);
    return n;
}

void ContentFilter::apply() {
    if (!holdsBack(m_kind, m_flags)) return;
    std::string& buf = m_response;
    const size_t start = finalResponseStart(buf);
    if (start == kNpos) return;
    const HeaderBlock block = findHeaderBlock(buf, start);
    if (!block.complete) return;
    const ResponseFraming framing = responseFraming(buf, start);

    // The headers are edited apart from the body, so the body moves at most once.
    std::string head = buf.substr(start, block.bodyStart - start);
    removeHeader(head, "Last-modified");
    {
        const size_t headEnd = findHeaderBlock(head).end;
        const size_t date = head.find("\nDate: ");
        if (date != kNpos && date < headEnd) head.replace(date + 1, 6, "Last-modified: ");
    }

    const size_t body = block.bodyStart;
    switch (framing.framing) {
        case BodyFraming::None:
        case BodyFraming::Unfilterable:
            break;
        case BodyFraming::Length: {
            if (framing.length > buf.size() - body) {
                // Cut short by the origin: filtered, but still announced at its full length so
                // the client sees the transfer fail.
                buf.resize(filterBody(buf, body, buf.size(), m_kind, m_flags));
                break;
            }
            const size_t end = body + static_cast<size_t>(framing.length);
            const size_t newEnd = filterBody(buf, body, end, m_kind, m_flags);
            if (newEnd != end) {
                buf.erase(newEnd, end - newEnd);
                removeAllHeaders(head, "Content-Length");
                addHeader(head, "Content-Length", std::to_string(newEnd - body));
            }
            break;
        }
        case BodyFraming::UntilClose: {
            const size_t end = buf.size();
            const size_t newEnd = filterBody(buf, body, end, m_kind, m_flags);
            if (newEnd != end) {
                buf.resize(newEnd);
                removeAllHeaders(head, "Content-Length");
                addHeader(head, "Content-Length", std::to_string(newEnd - body));
            }
            break;
        }
        case BodyFraming::Chunked: {
            const DechunkResult dr = dechunkInPlace(buf, body);
            const size_t newEnd = filterBody(buf, body, dr.dataEnd, m_kind, m_flags);
            const size_t length = newEnd - body;
            if (dr.complete) {
                // Trailers go with the chunk framing; what follows the message stays.
                buf.erase(newEnd, dr.messageEnd - newEnd);
                removeAllHeaders(head, "Transfer-Encoding");
                removeAllHeaders(head, "Content-Length");
                addHeader(head, "Content-Length", std::to_string(length));
            } else {
                // Cut short or malformed: sent as one chunk without the last chunk, so the
                // client still sees the transfer fail.
                buf.resize(newEnd);
                if (length > 0) {
                    head += hex(length);
                    head += "\r\n";
                    buf += "\r\n";
                }
            }
            break;
        }
    }
    buf.replace(start, block.bodyStart - start, head);
}

}  // namespace orq::engine
