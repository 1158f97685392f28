#pragma once
// The proxy auto-config file the agent serves at /proxy.pac: targets the rules send DIRECT
// are left to the browser, everything else goes to the agent, which applies the whole rule
// list itself. The file follows the rules in their order up to the last DIRECT rule, and stops
// at the first rule a browser cannot test the same way (a country, a client protocol, an IPv6
// range): from there on every target goes to the agent. So the file may send to the agent
// what the rules would send direct, never the other way round.

#include <cstdint>
#include <string>
#include <string_view>

#include "routing/RuleSet.h"

namespace orq::routing {

// Where the agent serves the file on its main port.
inline constexpr char kPacFilePath[] = "/proxy.pac";

// A request the agent receives for itself: "GET /proxy.pac" (with or without a query), as a
// browser told to use the file asks for it. Only the request line is looked at.
bool isPacFileRequest(std::string_view request);

// proxyHost: the agent's address as the browser reaches it ("127.0.0.1"); port: its port.
std::string pacFileText(const RuleSet& rules, const std::string& proxyHost, uint32_t port);

}  // namespace orq::routing
