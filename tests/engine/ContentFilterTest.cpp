#include <gtest/gtest.h>

#include "engine/net/ByteBuffer.h"
#include "engine/ContentFilter.h"
#include "engine/http/HeaderEdits.h"
#include "engine/http/HttpFraming.h"
#include "engine/ResponseFilter.h"

using namespace orq::engine;
using namespace std::string_literals;

namespace {

struct KindCase {
    const char* what;
    std::string piece;
    ContentKind kind;
};

TEST(ContentFilter, FirstPieceDecidesTheKind) {
    const KindCase cases[] = {
        {"html", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>",
         kContentHtml},
        {"jpeg", "HTTP/1.1 200 OK\r\ncontent-type: IMAGE/JPEG\r\n\r\n\xff\xd8", kContentJpeg},
        {"gif", "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a", kContentGif},
        {"gif naming text/html later is html",
         "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nX: text/html\r\n\r\nGIF", kContentHtml},
        {"png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", kContentPng},
        {"x-javascript", "HTTP/1.1 200 OK\r\nContent-Type: application/x-javascript\r\n\r\n",
         kContentJavaScript},
        {"javascript", "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n\r\n",
         kContentJavaScript},
        {"other type", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", kContentOther},
        {"no content type", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", kContentOther},
        {"headers not in the piece", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Long: aaa",
         kContentOther},
        {"gzip body",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n",
         kContentOther},
        {"identity encoding",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: identity\r\n\r\n",
         kContentHtml},
        {"chunked html",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n",
         kContentHtml},
        {"gzip transfer coding",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         kContentOther},
        {"after 100 continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>",
         kContentHtml},
    };
    for (const auto& c : cases) EXPECT_EQ(examineFirstPiece(c.piece), c.kind) << c.what;
}

struct FilterCase {
    const char* what;
    uint8_t flags;
    std::string before;
    std::string after;
};

TEST(ContentFilter, HtmlRules) {
    const FilterCase cases[] = {
        {"script in capitals, noscript shown", kFilterScripts,
         "A<SCRIPT type=x>alert(1)</script>B<noscript>C</noscript>",
         "AB" + std::string(10, ' ') + "C" + std::string(11, ' ')},
        {"unclosed script stays", kFilterScripts, "a<script>x<script>y", "a<script>x<script>y"},
        {"closed then unclosed", kFilterScripts, "a<script>1</script>b<script>2", "ab<script>2"},
        {"nested scripts: first close ends the block", kFilterScripts,
         "<script>a<script>b</script>c</script>d", "c</script>d"},
        {"applets", kFilterApplets, "x<APPLET code=a>p</Applet>y<applet>", "xy<applet>"},
        {"applets left alone without the flag", kFilterScripts, "<applet></applet>",
         "<applet></applet>"},
        {"web proxy click handlers", kFilterWebProxy,
         "<a href=x onclick=\"return qs(this);\">l</a><b ONCLICK=\"RETURN QS(THIS);\">",
         "<a href=x>l</a><b>"},
        {"all at once", kFilterApplets | kFilterScripts | kFilterWebProxy,
         "<applet></applet><script></script><a onclick=\"return qs(this);\">", "<a>"},
        {"zero byte does not end the scan", kFilterScripts, "a\0<script>x</script>b"s, "a\0b"s},
        {"no flags", 0, "<script></script>", "<script></script>"},
    };
    for (const auto& c : cases) {
        std::string s = c.before;
        s.resize(filterHtml(s.data(), s.size(), c.flags));
        EXPECT_EQ(s, c.after) << c.what;
    }
}

// A held-back response through the whole flush.
std::string flushed(std::string response, ContentKind kind, uint8_t flags = kFilterScripts) {
    ContentFilter(response, kind, flags).apply();
    return response;
}

const std::string kPage = "<p>A</p><script>evil()</script><p>B</p>";  // 39 bytes
const std::string kFiltered = "<p>A</p><p>B</p>";                     // 16 bytes

TEST(ContentFilter, LengthMatchesTheBodySent) {
    const std::string response =
        "HTTP/1.1 200 OK\r\nDate: Tue, 15 Dec 2026 04:00:00 GMT\r\n"
        "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nContent-Type: text/html\r\n"
        "Content-Length: 39\r\n\r\n" +
        kPage;
    EXPECT_EQ(flushed(response, kContentHtml),
              "HTTP/1.1 200 OK\r\nLast-modified: Tue, 15 Dec 2026 04:00:00 GMT\r\n"
              "Content-Type: text/html\r\nContent-Length: 16\r\n\r\n" +
                  kFiltered);

    // Bytes after the announced body are passed on as they are.
    EXPECT_EQ(
        flushed("HTTP/1.1 200 OK\r\nContent-Length: 39\r\n\r\n" + kPage + "<script>", kContentHtml),
        "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + kFiltered + "<script>");

    // Nothing removed: the response goes out as it came (the date edit aside).
    const std::string image = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n<script>";
    EXPECT_EQ(flushed(image, kContentGif), image);
}

TEST(ContentFilter, ChunkedBodyIsDecodedAndGetsALength) {
    // The script is split across chunks; extensions and trailers are dropped.
    const std::string response =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
        "c;ext=1\r\n<p>A</p><scr\r\n"
        "1b\r\nipt>evil()</script><p>B</p>\r\n"
        "0\r\nX-Trailer: t\r\n\r\n";
    EXPECT_EQ(
        flushed(response, kContentHtml),
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 16\r\n\r\n" + kFiltered);

    // Held-back images are decoded too, their bytes untouched.
    EXPECT_EQ(
        flushed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nG\0F\r\n0\r\n\r\n"s,
                kContentGif),
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nG\0F"s);
}

TEST(ContentFilter, ResponseCutShortStaysCutShort) {
    // Chunked, cut inside a chunk: what arrived goes out as one chunk with no last chunk.
    EXPECT_EQ(flushed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "20\r\n<script>x</script>abcdef",
                      kContentHtml),
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n");
    // Malformed chunk size: the same.
    EXPECT_EQ(flushed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n",
                      kContentHtml),
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n");
    // Content-Length larger than what came: filtered, the announced length kept.
    EXPECT_EQ(flushed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + kPage, kContentHtml),
              "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + kFiltered);
}

TEST(ContentFilter, OtherFramings) {
    // Body until the close: a changed body gets a length, an unchanged one stays as it is.
    EXPECT_EQ(flushed("HTTP/1.0 200 OK\r\n\r\n" + kPage, kContentHtml),
              "HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\n" + kFiltered);
    EXPECT_EQ(flushed("HTTP/1.0 200 OK\r\n\r\n<p>", kContentHtml), "HTTP/1.0 200 OK\r\n\r\n<p>");
    // Unusable lengths are replaced by the real one.
    EXPECT_EQ(flushed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n" + kPage,
                      kContentHtml),
              "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + kFiltered);
    EXPECT_EQ(flushed("HTTP/1.1 200 OK\r\nContent-Length: 39, 39\r\n\r\n" + kPage, kContentHtml),
              "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + kFiltered);
    // No body (a reply to HEAD, 304): nothing to filter, the length stays.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 39\r\n\r\n";
    EXPECT_EQ(flushed(head, kContentHtml), head);
    const std::string notModified = "HTTP/1.1 304 Not Modified\r\n\r\n<script></script>";
    EXPECT_EQ(flushed(notModified, kContentHtml), notModified);
    // Interim responses in front are left alone; the final one is filtered.
    EXPECT_EQ(
        flushed(
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 39\r\n\r\n" + kPage,
            kContentHtml),
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + kFiltered);
    // A coded body is never touched.
    const std::string gzip =
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 17\r\n\r\n<script></script>";
    EXPECT_EQ(flushed(gzip, kContentHtml), gzip);
    // Not held back: not touched at all.
    const std::string plain = "HTTP/1.1 200 OK\r\nDate: x\r\n\r\n<script></script>";
    EXPECT_EQ(flushed(plain, kContentOther), plain);
    EXPECT_EQ(flushed(plain, kContentHtml, 0), plain);
}

TEST(ContentFilter, DateEditOnlyInTheHeaders) {
    // No Date header: a "Date: " in the page is page text.
    const std::string page = "HTTP/1.1 200 OK\r\nX-Date: a\r\nContent-Length: 8\r\n\r\nDate: x!";
    EXPECT_EQ(flushed(page, kContentHtml), page);
}

TEST(ResponseFilter, StreamsOrHoldsByTheFirstPiece) {
    struct Case {
        const char* what;
        uint8_t flags;
        std::string first;
        bool streamed;
    };
    const Case cases[] = {
        {"html held", kFilterScripts, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", false},
        {"image held", kFilterApplets, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n", false},
        {"no flags", 0, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", true},
        {"other kind", kFilterScripts, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n\r\n", true},
        {"compressed", kFilterScripts,
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: br\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        ResponseFilter filter(c.flags, false);
        std::string first = c.first;
        EXPECT_EQ(filter.takePiece(first), c.streamed) << c.what;
        std::string second = "<script></script>";
        EXPECT_EQ(filter.takePiece(second), c.streamed) << c.what;
        EXPECT_EQ(second, "<script></script>") << c.what;  // later pieces are never edited
        EXPECT_EQ(filter.flush().empty(), c.streamed) << c.what;
    }
}

TEST(ResponseFilter, HeadersSplitAcrossPiecesAreExaminedWhole) {
    // Proxies often write the status line and each header separately.
    ResponseFilter filter(kFilterScripts, false);
    std::string p1 = "HTTP/1.1 200 OK\r\n";
    std::string p2 = "Content-Type: text/html\r\nContent-Length: 34\r\n\r";
    std::string p3 = "\n<p>A</p><script>x</script><p>B</p>";
    EXPECT_FALSE(filter.takePiece(p1));
    EXPECT_FALSE(filter.takePiece(p2));
    EXPECT_TRUE(filter.holding());
    // The body is complete by its Content-Length: sent at once, not at the close.
    EXPECT_TRUE(filter.takePiece(p3));
    EXPECT_EQ(
        p3,
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 16\r\n\r\n<p>A</p><p>B</p>");
    EXPECT_TRUE(filter.flush().empty());
}

TEST(ResponseFilter, HeadersLongerThanTheLimitAreStreamedAsTheyCame) {
    ResponseFilter filter(kFilterScripts, false, 64);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Pad: ";
    EXPECT_FALSE(filter.takePiece(head));
    std::string more(40, 'x');
    EXPECT_TRUE(filter.takePiece(more));  // over the limit: sent with everything gathered
    EXPECT_EQ(more, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Pad: " + std::string(40, 'x'));
    EXPECT_EQ(filter.kind(), kContentOther);
    std::string body = "\r\n\r\n<script></script>";
    EXPECT_TRUE(filter.takePiece(body));
    EXPECT_TRUE(filter.flush().empty());
}

TEST(ResponseFilter, UpstreamClosingMidHeadersSendsWhatCame) {
    ResponseFilter filter(kFilterScripts, false);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    EXPECT_FALSE(filter.takePiece(head));
    EXPECT_EQ(filter.flush(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n");
}

TEST(ResponseFilter, HeldResponseIsFlushedWhole) {
    ResponseFilter filter(kFilterScripts, true);
    ByteBuffer first;
    first.appendText(
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/html\r\n"
        "Transfer-Encoding: chunked\r\n\r\n10\r\n<p>A</p><script>");
    EXPECT_FALSE(filter.takePiece(first));
    EXPECT_EQ(filter.kind(), kContentHtml);
    std::string rest = "\r\n17\r\nevil()</script><p>B</p>\r\n0\r\n\r\n";
    // The last chunk has come: the response is complete and goes out whole.
    EXPECT_TRUE(filter.takePiece(rest));
    EXPECT_EQ(rest,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
              "Content-Length: 16\r\n\r\n" +
                  kFiltered);
    EXPECT_TRUE(filter.flush().empty());
}

TEST(ResponseFilter, HeldResponseGoesOutWhenItsFramingSaysItIsComplete) {
    const std::string html = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const std::string page = "<p>A</p><script>x</script><p>B</p>";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        size_t completeAt;  // the piece that completes the response; pieces.size(): never
    };
    const std::vector<Case> cases = {
        {"length, body in pieces",
         {html + "Content-Length: 34\r\n\r\n<p>A</p>", "<script>x</scr", "ipt><p>B</p>"},
         2},
        {"chunked, last chunk split",
         {html + "Transfer-Encoding: chunked\r\n\r\n22\r\n" + page + "\r\n0\r", "\n\r\n"},
         1},
        {"chunked with a trailer",
         {html + "Transfer-Encoding: chunked\r\n\r\n22\r\n" + page + "\r\n0\r\nX-T: 1\r\n", "\r\n"},
         1},
        {"no body (304)", {"HTTP/1.1 304 Not Modified\r\nContent-Type: text/html\r\n\r\n"}, 0},
        {"framed by the close", {html + "\r\n" + page}, 1},
    };
    for (const auto& c : cases) {
        ResponseFilter filter(kFilterScripts, false);
        std::string sent;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            std::string piece = c.pieces[i];
            const bool now = filter.takePiece(piece);
            EXPECT_EQ(now, i == c.completeAt) << c.what << " piece " << i;
            if (now) sent += piece;
        }
        sent += filter.flush();
        EXPECT_EQ(sent.find("<script"), std::string::npos) << c.what;
        if (c.completeAt < c.pieces.size()) {
            EXPECT_TRUE(filter.flush().empty()) << c.what;
        }
    }
}

TEST(ResponseFilter, ResponsesOnAKeptConnectionAreEachFiltered) {
    // A last proxy keeping its connection alive answers one request after the other; the
    // second response may come in the same piece as the end of the first.
    const std::string one =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 21\r\n\r\n"
        "<script>x</script>one";
    const std::string two =
        "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 3\r\n\r\ntwo";
    ResponseFilter filter(kFilterScripts, false);
    std::string piece = one.substr(0, 70);
    EXPECT_FALSE(filter.takePiece(piece));
    piece = one.substr(70) + two;
    EXPECT_TRUE(filter.takePiece(piece));
    EXPECT_EQ(piece,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 3\r\n\r\none" + two);
    EXPECT_EQ(filter.kind(), kContentOther);
    EXPECT_TRUE(filter.flush().empty());
}

TEST(ResponseFilter, DirectModeClosesEvenWhenStreamed) {
    ResponseFilter filter(0, true);
    std::string piece = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nhi";
    EXPECT_TRUE(filter.takePiece(piece));
    EXPECT_EQ(piece, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
}

TEST(HttpFraming, DechunkStopsAtTheBufferEnd) {
    struct Case {
        std::string body;
        std::string data;
        bool complete;
    };
    const Case cases[] = {
        {"3\r\nabc\r\n0\r\n\r\n", "abc", true},
        {"3\nabc\n0\n\n", "abc", true},
        {"3\r\nabc\r\n0\r\n", "abc", false},           // trailers not ended
        {"3\r\nab", "ab", false},                      // inside the data
        {"3\r\nabc", "abc", false},                    // before the data's line break
        {"3\r\nabcX\r\n0\r\n\r\n", "abc", false},      // data longer than announced
        {"ffffffffffffffffff\r\nx", "", false},        // size overflow
        {"\r\n", "", false},                           // no size
        {"3 ; a=b\r\nabc\r\n0\r\n\r\n", "abc", true},  // blanks and extension
        {"", "", false},
    };
    for (const auto& c : cases) {
        std::string buf = "H" + c.body;
        const DechunkResult r = dechunkInPlace(buf, 1);
        EXPECT_EQ(buf.substr(1, r.dataEnd - 1), c.data) << c.body;
        EXPECT_EQ(r.complete, c.complete) << c.body;
        EXPECT_LE(r.messageEnd, buf.size());
    }
}

}  // namespace

TEST(ResponseFilter, PagePastTheHoldLimitGoesOnUnfilteredOnce) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 200\r\n\r\n";
    ResponseFilter filter(kFilterScripts, true, 8192, 128);
    std::string piece = head + "<script>a</script>";
    EXPECT_FALSE(filter.takePiece(piece));  // within the limit: held
    EXPECT_FALSE(filter.takeOverflow());
    std::string more(60, 'x');
    EXPECT_TRUE(filter.takePiece(more));  // past it: all that came, as it came
    EXPECT_EQ(more,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 200\r\n"
              "Connection: close\r\n\r\n<script>a</script>" +
                  std::string(60, 'x'));
    EXPECT_TRUE(filter.takeOverflow());
    EXPECT_FALSE(filter.takeOverflow());  // told once
    std::string rest = "<script>b</script>";
    EXPECT_TRUE(filter.takePiece(rest));  // the rest streams
    EXPECT_EQ(rest, "<script>b</script>");
    EXPECT_FALSE(filter.holding());
    EXPECT_TRUE(filter.flush().empty());
}
