#include "checking/CheckTargets.h"

#include <algorithm>
#include <future>

#include "checking/CheckToken.h"
#include "core/CountryTable.h"
#include "core/Settings.h"
#include "core/Url.h"
#include "engine/http/HttpFraming.h"
#include "fetch/TunnelProxy.h"
#include "fetch/WebFetch.h"

namespace orq::checking {

std::vector<std::string> judgeUrls(const Settings& settings) {
    std::vector<std::string> urls;
    const std::string text = settings.checkerJudges.get();
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t,", pos);
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(" \t,", start);
        if (end == std::string::npos) end = text.size();
        urls.push_back(text.substr(start, end - start));
        pos = end;
    }
    return urls;
}

std::vector<CheckTarget> checkTargets(const Settings& settings) {
    std::vector<CheckTarget> targets;
    auto add = [&](const std::string& url, bool isScript) {
        Url parsed;
        if (!parseUrl(url, parsed) || (parsed.scheme != "http" && parsed.scheme != "https")) return;
        for (const CheckTarget& t : targets)
            if (t.url == url) return;
        targets.push_back(CheckTarget{url, ScriptAddress{parsed.host, parsed.port}, isScript});
    };
    add(settings.checkerScriptUrl.get(), true);
    for (const std::string& url : judgeUrls(settings)) add(url, false);
    return targets;
}

std::vector<std::string> checkerHeaders(const Settings& settings, bool withAuthorization,
                                        const std::string& token) {
    std::vector<std::string> headers{
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
        "User-Agent: " + std::string(kCheckerUserAgent),
        "Pragma: no-cache",
        // A header of libcurl's own would read as one the proxy added.
        "Proxy-Connection:",
    };
    if (withAuthorization) {
        headers.push_back("Authorization: Basic " + base64Encode(settings.checkerLogin.get() + ":" +
                                                                 settings.checkerPassword.get()));
    }
    if (!token.empty()) headers.push_back(std::string(kCheckTokenHeader) + ": " + token);
    return headers;
}

CheckReply judgeReply(const fetch::FetchResult& result, const Settings& settings,
                      const std::string& token) {
    CheckReply reply;
    if (result.head.empty()) return reply;
    const std::string text = result.head + result.body;
    std::string echoed;
    bool pageForm = true;
    if (isCheckerReply(text)) {
        reply.http = true;
        reply.anonymity = classifyAnonymity(text, settings);
        reply.exitAddress = scriptPageValue(result.body, "REMOTE_ADDR");
        echoed = scriptPageValue(result.body, kCheckTokenVariable);
        pageForm = isScriptPageForm(result.body);
    } else if (result.status == 200) {
        JudgeEcho echo;
        if (readJudgeEcho(result.body, kCheckerUserAgent, echo)) {
            reply.http = true;
            reply.anonymity = classifyAnonymity(scriptFormOf(echo), settings);
            reply.origin = firstOriginAddress(echo.origin);
            reply.exitAddress = reply.origin;
            for (const auto& [name, value] : echo.variables)
                if (name == kCheckTokenVariable) echoed = value;
        }
    }
    if (!token.empty()) {
        if (reply.http) {
            reply.verdict = echoed == token
                                ? (pageForm ? PageVerdict::Genuine : PageVerdict::Changed)
                            : echoed.empty() ? PageVerdict::NoToken
                                             : PageVerdict::StaleToken;
        } else if (text.find(token) != std::string::npos) {
            // Our token in a page that no longer reads as the script's or a judge's.
            reply.verdict = PageVerdict::Changed;
        }
    }
    if (text.starts_with("HTTP") && text.find(" COUNTRY==") != std::string::npos)
        reply.countryCode = std::string(countryCodeFromReply(text));
    return reply;
}

CheckReply judgeRawReply(std::string_view reply, const Settings& settings,
                         const std::string& token) {
    fetch::FetchResult result;
    const size_t headEnd = reply.find("\r\n\r\n");
    if (!reply.starts_with("HTTP") || headEnd == std::string_view::npos) return CheckReply{};
    result.status = engine::responseStatus(reply);
    std::string whole(reply);
    const size_t bodyStart = headEnd + 4;
    if (engine::responseFraming(whole, 0).framing == engine::BodyFraming::Chunked)
        whole.resize(engine::dechunkInPlace(whole, bodyStart).dataEnd);
    result.head = whole.substr(0, bodyStart);
    result.body = whole.substr(bodyStart);
    return judgeReply(result, settings, token);
}

std::vector<CheckTarget> answeringTargets(const std::vector<CheckTarget>& targets,
                                          const Settings& settings,
                                          const fetch::FetchCancel* cancel) {
    const int timeoutMs = int(std::clamp<uint32_t>(settings.checkTimeout.load(), 1, 100)) * 1000;
    enum class Answer { None, Plain, EchoesToken };
    std::vector<std::future<Answer>> answers;
    for (const CheckTarget& target : targets) {
        answers.push_back(std::async(std::launch::async, [&settings, target, timeoutMs, cancel] {
            const std::string token = newCheckToken();
            fetch::FetchRequest request;
            request.url = target.url;
            request.headers = checkerHeaders(
                settings, target.isScriptUrl && settings.checkerAuthentication.load(), token);
            request.connectTimeoutMs = timeoutMs;
            request.totalTimeoutMs = 2 * timeoutMs;
            request.maxRedirects = 0;
            request.maxBytes = kMaxReply;
            request.caFile = settings.caFile.get();
            request.proxy = fetch::tunnelProxy(settings);
            const fetch::FetchResult result = fetch::fetchPage(request, cancel);
            if (!result.ok()) return Answer::None;
            const CheckReply reply = judgeReply(result, settings, token);
            if (!reply.http) return Answer::None;
            // A script or judge older than the token is checked without it.
            return reply.verdict == PageVerdict::Genuine ? Answer::EchoesToken : Answer::Plain;
        }));
    }
    std::vector<CheckTarget> answering;
    for (size_t i = 0; i < targets.size(); ++i) {
        const Answer answer = answers[i].get();
        if (answer == Answer::None) continue;
        answering.push_back(targets[i]);
        answering.back().echoesToken = answer == Answer::EchoesToken;
    }
    return answering;
}

}  // namespace orq::checking
