#pragma once
// The target a user types to test the rules: a URL ("https://www.example.org/path"), a
// "host:port", "[v6]:port" or a bare host (port 80; 443 for https URLs).

#include <optional>
#include <string_view>

#include "routing/RuleSet.h"

namespace orq::routing {

std::optional<RuleTarget> parseTargetText(std::string_view text, uint16_t protocolBit);

}  // namespace orq::routing
