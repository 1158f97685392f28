#pragma once
// How an HTTP response held in a buffer is framed: where its final (non-interim) response
// starts, how long its body is, and the in-place decoding of a chunked body. Plain functions
// over a byte range; every length is checked before it is used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orq::engine {

// Status code of the response starting at `start` ("HTTP/x.y NNN"); -1 when there is none.
int responseStatus(std::string_view buf, size_t start = 0);

// Offset of the final response: interim (1xx, not 101) responses in front of it are skipped.
// kNpos when an interim response is not complete yet.
size_t finalResponseStart(std::string_view buf);

enum class BodyFraming {
    None,         // 1xx, 204, 304: no body whatever the headers say
    Length,       // Content-Length
    Chunked,      // Transfer-Encoding: chunked
    UntilClose,   // neither (or an unusable Content-Length): the body ends with the connection
    Unfilterable  // a transfer or content coding other than identity, or 101: leave as it is
};

struct ResponseFraming {
    BodyFraming framing = BodyFraming::UntilClose;
    uint64_t length = 0;  // BodyFraming::Length: the announced body length
};

// The framing announced by the complete header block of the response at `start`.
ResponseFraming responseFraming(std::string_view buf, size_t start);

// True when the response at `start` announces a content or transfer coding that is not
// identity (or plain chunked): its body cannot be read, only passed on.
bool hasCodedBody(std::string_view buf, size_t start);

// Result of decoding a chunked body in place.
struct DechunkResult {
    size_t dataEnd = 0;     // the decoded data occupies [bodyStart, dataEnd)
    size_t messageEnd = 0;  // first byte after the chunked message (after its trailers)
    bool complete = false;  // the last chunk and the end of the trailers were seen
};

// Decodes the chunked body that starts at bodyStart in place (the data moves towards the
// front; nothing is read beyond the buffer). Chunk extensions and trailers are dropped. On a
// malformed or cut-off body the data decoded so far is kept and complete is false.
DechunkResult dechunkInPlace(std::string& buf, size_t bodyStart);

// Where a chunked message ends, read without changing the buffer and by the same rules as
// dechunkInPlace: the offset just past its trailers once the last chunk and the end of the
// trailers have arrived, kNpos before (or when the body is malformed). `pos` starts at the
// body's first byte and is moved past every whole chunk seen, so a growing buffer is scanned
// once.
size_t chunkedMessageEnd(std::string_view buf, size_t& pos);

}  // namespace orq::engine
