#pragma once
// A text cut at every separator into its pieces.

#include <functional>
#include <string_view>
#include <vector>

namespace orq {

// The pieces between the separators, the (possibly empty) rest after the last one included:
// "a;b;" gives "a", "b" and "", an empty text one empty piece. They point into text.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

// A side file of ours read line by line: its first line must be header, then every line that
// is not empty goes to line. False when the text is empty or does not start with the header;
// cutShort tells whether the last line lacks its line feed (a write cut short).
bool forEachLineAfterHeader(std::string_view text, std::string_view header,
                            const std::function<void(std::string_view)>& line, bool& cutShort);

}  // namespace orq
