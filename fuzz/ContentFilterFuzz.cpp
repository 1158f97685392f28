// Fuzzes the response side: examination of the first piece, hold-back, the HTML filter and the
// framing edits of a flushed response, over arbitrary bytes cut into arbitrary pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ContentFilter.h"
#include "engine/HeaderEdits.h"
#include "engine/HttpFraming.h"
#include "engine/ResponseFilter.h"

using namespace orq::engine;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// True when the response is complete as framed by Content-Length or chunked coding.
bool completeAsFramed(std::string buf) {
    const size_t start = finalResponseStart(buf);
    if (start == kNpos) return false;
    const HeaderBlock block = findHeaderBlock(buf, start);
    if (!block.complete) return false;
    const ResponseFraming f = responseFraming(buf, start);
    if (f.framing == BodyFraming::Length) return f.length <= buf.size() - block.bodyStart;
    if (f.framing == BodyFraming::Chunked) return dechunkInPlace(buf, block.bodyStart).complete;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0] & (kFilterApplets | kFilterScripts | kFilterWebProxy);
    const bool direct = data[1] & 1;
    const size_t pieceSize = 1 + data[2];
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);

    std::string html = input;
    const size_t n = filterHtml(html.data(), html.size(), flags);
    check(n <= html.size());

    ResponseFilter filter(flags, direct);
    std::string streamed;
    for (size_t at = 0; at < input.size(); at += pieceSize) {
        std::string piece = input.substr(at, pieceSize);
        if (filter.takePiece(piece)) streamed += piece;
    }
    const ContentKind kind = filter.kind();
    std::string held = filter.flush();
    if (!holdsBack(kind, flags)) {
        check(held.empty());
        return 0;
    }
    check(streamed.empty());
    // A response complete as framed goes out with a Content-Length that matches its body.
    std::string original = input;
    if (direct) applyDirectResponseEdits(original);
    if (completeAsFramed(original) &&
        responseFraming(original, finalResponseStart(original)).framing != BodyFraming::None) {
        const size_t start = finalResponseStart(held);
        check(start != kNpos);
        const HeaderBlock block = findHeaderBlock(held, start);
        check(block.complete);
        const ResponseFraming f = responseFraming(held, start);
        check(f.framing == BodyFraming::Length || f.framing == BodyFraming::Unfilterable);
        if (f.framing == BodyFraming::Length) check(f.length <= held.size() - block.bodyStart);
    }
    return 0;
}
