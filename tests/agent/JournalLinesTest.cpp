// The journal lines of the headless agent: one line per text whatever the text holds, no
// password of a URL, the priority prefix on every line, and a queue that never grows without
// bound while nobody reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "agent/JournalLines.h"

using namespace orq;
using namespace orq::agent;

TEST(JournalLines, TextBecomesOneSafeLine) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"from: 1.2.3.4:5\ntarget: GET / HTTP/1.1", "from: 1.2.3.4:5; target: GET / HTTP/1.1"},
        {"proxy: 1.2.3.4:80 (HTTP)\r\nanonymity: HIGH",
         "proxy: 1.2.3.4:80 (HTTP); anonymity: HIGH"},
        {"a\rb\x1b[2Jc\x7f", "a; b [2Jc "},
        {"target: http://me:secret@host/x", "target: http://***@host/x"},
        {"clone https://ghp_token@github.com/x", "clone https://***@github.com/x"},
        {"/q?next=http://u:p@h/ and mail a@b", "/q?next=http://***@h/ and mail a@b"},
        {"http://host/path:x@y", "http://host/path:x@y"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(JournalLines::oneLine(c.text), c.line) << c.text;

    const std::string longText(10000, 'x');
    const std::string cut = JournalLines::oneLine(longText);
    EXPECT_LT(cut.size(), 4100u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

TEST(JournalLines, LinesCarryTheirPriorityAndAFullQueueCountsWhatItDropped) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    {
        JournalLines lines(pipeFds[1]);
        lines.write(JournalLines::kWarning, "PORT 8080 IS IN USE");
        LogEvent event(kEventError, 0, "proxy chain: A (HTTP:8080)\nerror: FAILED.");
        lines.write(JournalLines::eventPriority(event.type), JournalLines::eventLine(event));
        for (size_t i = 0; i < JournalLines::kMaxQueued + 5; ++i)
            lines.post(JournalLines::kInfo, "x");
        lines.flush();
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(pipeFds[0]);
    EXPECT_EQ(out.rfind("<4>PORT 8080 IS IN USE\n<3>ERROR: proxy chain: A (HTTP:8080); error: "
                        "FAILED.\n<6>x\n",
                        0),
              0u);
    EXPECT_NE(out.find("<4>5 EVENT LINES DROPPED"), std::string::npos);
}
