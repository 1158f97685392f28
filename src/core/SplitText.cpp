/*
 * Cuts a text in one forward pass; n separators give n + 1 pieces, because the rest is pushed even
 * when it is empty.
 */
#include "core/SplitText.h"

namespace orq {

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace orq
