#pragma once
// orvandelquistram-ctl's side of the control API: one HTTP request at a time over the agent's
// Unix socket, the answer's JSON, and the exit codes the commands end with.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace httplib {
class Client;
}

namespace orq::ctl {

using Json = nlohmann::json;

// 0 done, 1 refused with the program's message, 2 wrong usage, 3 no agent running.
enum ExitCode : int { kDone = 0, kRefused = 1, kUsage = 2, kNoAgent = 3 };

struct Reply {
    int status = 0;  // 0: no answer at all
    std::string body;
    Json json;  // the body parsed (null when it is no JSON)
    bool ok() const { return status >= 200 && status < 300; }
};

class Client {
public:
    explicit Client(std::string socketPath);
    ~Client();

    Reply get(const std::string& path);
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& type = "application/json");
    Reply send(const std::string& method, const std::string& path, const Json& body) {
        return send(method, path, body.dump());
    }
    // GET of a follow stream: each line goes to `line` until it returns false or the agent
    // ends the stream. The status of the answer.
    int follow(const std::string& path, const std::function<bool(const std::string&)>& line);

    // The exit code of a reply: kDone, else its error printed to stderr and kRefused, or
    // kNoAgent when nothing answered.
    int fail(const Reply& reply) const;

private:
    Reply request(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& type);

    std::string m_socket;
    std::unique_ptr<httplib::Client> m_http;
};

// A query part value, percent-encoded.
std::string encode(const std::string& text);

}  // namespace orq::ctl
