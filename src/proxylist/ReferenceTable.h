#pragma once
// The numeric character references that proxy-list pages use to hide addresses from scrapers,
// and their decoding (shared by the list import and the proxy finder).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orq {

// The 29 (reference, replacement) pairs in table order.
const std::vector<std::pair<std::string, std::string>>& characterReferences();

// Replaces, for each pair in table order, every occurrence of the reference (exact case) as
// repeated first-occurrence replacement would; then the same again with each reference
// without its ";". Linear in the text length for each pair.
void decodeCharacterReferences(std::string& text);

// Replaces the occurrences of `from` the way "while the text contains it, replace the first
// occurrence" does, in one pass. `to` must not be longer than `from`.
void replaceRepeatedly(std::string& text, std::string_view from, std::string_view to);

}  // namespace orq
