#include "proxylist/ReferenceTable.h"

namespace orq {

const std::vector<std::pair<std::string, std::string>>& characterReferences() {
    static const std::vector<std::pair<std::string, std::string>> table = [] {
        std::vector<std::pair<std::string, std::string>> t;
        t.emplace_back("&#09;", " ");
        t.emplace_back("&#38;", "&");
        t.emplace_back("&#45;", "-");
        t.emplace_back("&#x2b;", "+");
        t.emplace_back("&#46;", ".");
        for (int d = 0; d <= 9; ++d)
            t.emplace_back("&#" + std::to_string(48 + d) + ";", std::string(1, char('0' + d)));
        t.emplace_back("&#58;", ":");
        t.emplace_back("&#160;", " ");
        for (int d = 0; d <= 9; ++d)
            t.emplace_back("&#x3" + std::to_string(d) + ";", std::string(1, char('0' + d)));
        t.emplace_back("&#x2e;", ".");
        t.emplace_back("&#x3a;", ":");
        return t;
    }();
    return table;
}

void replaceRepeatedly(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t first = text.find(from);
    if (first == std::string::npos) return;
    // The output is built in place behind the read position (it never grows, as `to` is not
    // longer than `from`). An occurrence that a replacement creates together with the bytes
    // before it is found when its last byte is written, so the result equals repeated
    // leftmost replacement: the leftmost occurrence is always the one that ends first.
    size_t out = first;
    for (size_t in = first; in < text.size(); ++in) {
        text[out++] = text[in];
        while (out >= from.size() && text[out - 1] == from.back() &&
               std::string_view(text.data() + out - from.size(), from.size()) == from) {
            out -= from.size();
            for (char c : to) text[out++] = c;
            if (to.empty()) break;
        }
    }
    text.resize(out);
}

void decodeCharacterReferences(std::string& text) {
    if (text.find("&#") == std::string::npos) return;
    for (const auto& [ref, repl] : characterReferences()) replaceRepeatedly(text, ref, repl);
    for (const auto& [ref, repl] : characterReferences()) {
        std::string shortRef = ref;
        shortRef.pop_back();  // every reference ends in its only ";"
        replaceRepeatedly(text, shortRef, repl);
    }
}

}  // namespace orq
