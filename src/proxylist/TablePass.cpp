#include "proxylist/TablePass.h"

#include <algorithm>
#include <cstring>

#include "proxylist/IpPortScan.h"

namespace orq {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isTrimSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

void removeChars(std::string& text, std::string_view chars) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return chars.find(c) != std::string_view::npos; }),
               text.end());
}

}  // namespace

size_t findNoCase(std::string_view text, std::string_view lowerPattern, size_t from, size_t limit) {
    limit = std::min(limit, text.size());
    if (lowerPattern.empty() || from > limit || limit - from < lowerPattern.size())
        return std::string_view::npos;
    const size_t last = limit - lowerPattern.size();  // last possible start
    const char first = lowerPattern[0];
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    size_t pos = from;
    while (pos <= last) {
        if (!firstIsLetter) {
            const void* hit = std::memchr(text.data() + pos, first, last - pos + 1);
            if (!hit) return std::string_view::npos;
            pos = size_t(static_cast<const char*>(hit) - text.data());
        } else if (lower(text[pos]) != first) {
            ++pos;
            continue;
        }
        size_t i = 1;
        while (i < lowerPattern.size() && lower(text[pos + i]) == lowerPattern[i]) ++i;
        if (i == lowerPattern.size()) return pos;
        ++pos;
    }
    return std::string_view::npos;
}

bool containsNoCase(std::string_view text, std::string_view lowerPattern) {
    return findNoCase(text, lowerPattern, 0, text.size()) != std::string_view::npos;
}

std::string trimmed(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isTrimSpace(text[b])) ++b;
    while (e > b && isTrimSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string withoutTags(std::string_view text) {
    // Once a tag is deleted, nothing before it holds "<" or ">", so the next round starts
    // after it: one pass.
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t open = text.find('<', pos);
        size_t close = text.find('>', pos);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            break;
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

std::string cleanNumberCell(std::string_view cell) {
    std::string text = withoutTags(trimmed(cell));
    replaceAll(text, "&nbsp;", "");
    removeChars(text, "\n\r\t");
    return trimmed(text);
}

std::string cleanLocationCell(std::string_view cell) {
    std::string text = trimmed(cell);
    replaceAll(text, "<br>", " ");
    text = withoutTags(text);
    replaceAll(text, "&nbsp;", " ");
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    removeChars(text, "\r");
    text = trimmed(text);
    // Collapse runs of spaces to one.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

uint32_t portFromText(std::string_view text) {
    uint32_t quad[4];
    if (readDottedQuad(text, quad)) return 0;
    uint32_t port = 0;
    return readUnsigned(text, port) ? port : 0;
}

void scanTableRows(std::string_view page, const TableColumns& columns,
                   const std::function<bool(const TableRow&)>& onRow) {
    const size_t npos = std::string_view::npos;
    const int lastColumn = std::max(
        {columns.ipColumn, columns.portColumn, columns.readLocations ? columns.locationColumn : 0});
    size_t pos = 0;
    for (;;) {
        size_t tr = findNoCase(page, "<tr", pos, page.size());
        if (tr == npos) return;
        size_t rowStart = tr + 3;
        size_t rowEnd = findNoCase(page, "</tr>", rowStart, page.size());
        if (rowEnd == npos) return;
        TableRow row;
        size_t cellSearch = rowStart;
        for (int column = 1; column <= lastColumn; ++column) {
            size_t td = findNoCase(page, "<td", cellSearch, rowEnd);
            if (td == npos) break;
            size_t gt = page.find('>', td + 3);
            if (gt == npos || gt >= rowEnd) {
                cellSearch = td + 3;
                continue;  // no text: the cell gives nothing
            }
            size_t textStart = gt + 1;
            cellSearch = textStart;
            const bool isIp = column == columns.ipColumn;
            const bool isPort = !isIp && column == columns.portColumn;
            const bool isLocation =
                !isIp && !isPort && columns.readLocations && column == columns.locationColumn;
            if (!isIp && !isPort && !isLocation) continue;
            size_t textEnd = findNoCase(page, "</td>", textStart, rowEnd);
            if (textEnd == npos) textEnd = rowEnd;
            std::string_view cell = page.substr(textStart, textEnd - textStart);
            if (isIp) {
                row.ipText = cleanNumberCell(cell);
                row.hasIp = true;
            } else if (isPort) {
                row.portText = cleanNumberCell(cell);
                row.hasPort = true;
            } else {
                row.locationText = cleanLocationCell(cell);
                row.hasLocation = true;
            }
        }
        if (!onRow(row)) return;
        pos = rowEnd;
    }
}

}  // namespace orq
