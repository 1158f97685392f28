#pragma once
// The agent's answer to a browser that asks it for its proxy auto-config file: the file made
// from the rules (routing/PacFile.h), naming the address the browser reached the agent at.

#include <string>

namespace orq::routing {
class RuleBook;
}

namespace orq::engine {

// The whole HTTP response for the client on clientFd; rules may be null (no rules).
std::string pacFileReply(const routing::RuleBook* rules, int clientFd);

}  // namespace orq::engine
