#include "MessageSink.h"

#include <cstdio>

namespace orq {

void StderrMessageSink::showMessage(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace orq
