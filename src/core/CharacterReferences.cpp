/*
 * Builds two parallel lists in a fixed order, with one helper adding to both so that their indexes
 * stay matched.
 */
#include "core/CharacterReferences.h"

namespace orq {

CharacterReferences CharacterReferences::build() {
    CharacterReferences t;
    auto add = [&t](std::string reference, std::string replacement) {
        t.references.push_back(std::move(reference));
        t.replacements.push_back(std::move(replacement));
    };
    add("&#09;", " ");
    add("&#38;", "&");
    add("&#45;", "-");
    add("&#x2b;", "+");
    add("&#46;", ".");
    // ASCII digits start at 48, so 7 is written as 55 here and as x37 in the hexadecimal loop
    // below.
    for (int d = 0; d <= 9; ++d) add("&#" + std::to_string(48 + d) + ";", std::to_string(d));
    add("&#58;", ":");
    add("&#160;", " ");
    for (int d = 0; d <= 9; ++d) add("&#x3" + std::to_string(d) + ";", std::to_string(d));
    add("&#x2e;", ".");
    add("&#x3a;", ":");
    return t;
}

}  // namespace orq
