#pragma once
// The request target of an HTTP request head, as the test's own servers read it.

#include <string>
#include <string_view>

namespace orq::test {

// The text between the first space and the next one (or the end); empty without a space.
inline std::string requestTarget(std::string_view head) {
    const size_t sp = head.find(' ');
    if (sp == std::string_view::npos) return {};
    return std::string(head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1));
}

}  // namespace orq::test
