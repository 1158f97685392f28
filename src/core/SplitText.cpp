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

bool forEachLineAfterHeader(std::string_view text, std::string_view header,
                            const std::function<void(std::string_view)>& line, bool& cutShort) {
    cutShort = false;
    const size_t end = text.find('\n');
    if (text.substr(0, end) != header || text.empty()) return false;
    for (size_t pos = end == std::string_view::npos ? text.size() : end + 1; pos < text.size();) {
        const size_t nl = text.find('\n', pos);
        const std::string_view one =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!one.empty()) line(one);
    }
    cutShort = text.back() != '\n';
    return true;
}

}  // namespace orq
