#pragma once
// The character reference table: the numeric character references that proxy-list pages use
// to hide addresses and ports from scrapers, with the characters they stand for. The import
// and the proxy finder decode pages with it, pair by pair in this order.

#include <string>
#include <vector>

namespace orq {

struct CharacterReferences {
    // Parallel lists of 29 entries: references[i] stands for replacements[i].
    std::vector<std::string> references;
    std::vector<std::string> replacements;

    static CharacterReferences build();
};

}  // namespace orq
