#pragma once
// Public judges: echo pages that return the headers of the request they got and the address
// it came from, as httpbin's JSON ("/get", "/headers": {"headers": {...}, "origin": "..."})
// or as plain text ("Name: value" lines, or the server variables "HTTP_VIA = ..." and
// "REMOTE_ADDR = ..."). The checker reads what a judge echoes in the form the checker script
// reports it, so one anonymity rule serves both.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orq::checking {

struct JudgeEcho {
    // (server variable name, value): "HTTP_X_FORWARDED_FOR", "HTTP_VIA", ...
    std::vector<std::pair<std::string, std::string>> variables;
    std::string origin;  // the address the request came from, as the judge saw it
};

// Reads a judge's body. It is an echo only when it holds the User-Agent we sent (a captive
// portal or an error page does not), so `userAgent` must be that header's value. False when
// the body is no echo of our request.
bool readJudgeEcho(std::string_view body, std::string_view userAgent, JudgeEcho& out);

// "X-Forwarded-For" -> "HTTP_X_FORWARDED_FOR".
std::string serverVariableName(std::string_view header);

// The echo written as the checker script writes its page (one "NAME = value" line each, then
// "REMOTE_ADDR = ..."), for the anonymity rule.
std::string scriptFormOf(const JudgeEcho& echo);

// The first address of an origin text ("203.0.113.7, 10.0.0.1" gives "203.0.113.7").
std::string firstOriginAddress(std::string_view origin);

}  // namespace orq::checking
