#include "checking/CheckTargets.h"

#include <algorithm>
#include <future>

#include "core/CountryTable.h"
#include "core/Settings.h"
#include "core/Url.h"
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

std::vector<std::string> checkerHeaders(const Settings& settings, bool withAuthorization) {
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
    return headers;
}

CheckReply judgeReply(const fetch::FetchResult& result, const Settings& settings) {
    CheckReply reply;
    if (result.head.empty()) return reply;
    const std::string text = result.head + result.body;
    if (isCheckerReply(text)) {
        reply.http = true;
        reply.anonymity = classifyAnonymity(text, settings);
    } else if (result.status == 200) {
        JudgeEcho echo;
        if (readJudgeEcho(result.body, kCheckerUserAgent, echo)) {
            reply.http = true;
            reply.anonymity = classifyAnonymity(scriptFormOf(echo), settings);
            reply.origin = firstOriginAddress(echo.origin);
        }
    }
    if (text.starts_with("HTTP") && text.find(" COUNTRY==") != std::string::npos)
        reply.countryCode = std::string(countryCodeFromReply(text));
    return reply;
}

std::vector<CheckTarget> answeringTargets(const std::vector<CheckTarget>& targets,
                                          const Settings& settings,
                                          const fetch::FetchCancel* cancel) {
    const int timeoutMs = int(std::clamp<uint32_t>(settings.checkTimeout.load(), 1, 100)) * 1000;
    std::vector<std::future<bool>> answers;
    for (const CheckTarget& target : targets) {
        answers.push_back(std::async(std::launch::async, [&settings, target, timeoutMs, cancel] {
            fetch::FetchRequest request;
            request.url = target.url;
            request.headers = checkerHeaders(
                settings, target.isScriptUrl && settings.checkerAuthentication.load());
            request.connectTimeoutMs = timeoutMs;
            request.totalTimeoutMs = 2 * timeoutMs;
            request.maxRedirects = 0;
            request.maxBytes = kMaxReply;
            request.caFile = settings.caFile.get();
            request.proxy = fetch::tunnelProxy(settings);
            const fetch::FetchResult result = fetch::fetchPage(request, cancel);
            return result.ok() && judgeReply(result, settings).http;
        }));
    }
    std::vector<CheckTarget> answering;
    for (size_t i = 0; i < targets.size(); ++i)
        if (answers[i].get()) answering.push_back(targets[i]);
    return answering;
}

}  // namespace orq::checking
