#pragma once
// A text cut at every separator into its pieces.

#include <string_view>
#include <vector>

namespace orq {

// The pieces between the separators, the (possibly empty) rest after the last one included:
// "a;b;" gives "a", "b" and "", an empty text one empty piece. They point into text.
std::vector<std::string_view> splitAt(std::string_view text, char separator);

}  // namespace orq
