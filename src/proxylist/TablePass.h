#pragma once
// Reading proxies out of HTML table rows: rows from "<tr" to "</tr>", cells numbered by their
// "<td" tags, and the cleaning of cell texts. Every search is bounded by the row it belongs
// to, so a page of any shape is read in linear time and never outside its bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orq {

struct TableColumns {
    int ipColumn = 1;
    int portColumn = 2;
    int locationColumn = 4;
    bool readLocations = false;
};

// What one row gave. A cell that was not there leaves its text empty and its flag false.
struct TableRow {
    std::string ipText;  // number-cleaned
    bool hasIp = false;
    std::string portText;  // number-cleaned
    bool hasPort = false;
    std::string locationText;  // location-cleaned
    bool hasLocation = false;
};

// Calls onRow for every complete row ("<tr" ... "</tr>"); onRow returns false to stop. A row
// without a closing "</tr>" ends the pass. A cell without "</td>" before the row's end runs
// to the row's end; a "<td" without a ">" in its row gives an empty cell.
void scanTableRows(std::string_view page, const TableColumns& columns,
                   const std::function<bool(const TableRow&)>& onRow);

// Position of the first occurrence of a lower-case pattern at or after `from` and ending at
// or before `limit`, ignoring ASCII case; npos when there is none.
size_t findNoCase(std::string_view text, std::string_view lowerPattern, size_t from, size_t limit);
bool containsNoCase(std::string_view text, std::string_view lowerPattern);

std::string trimmed(std::string_view text);
// Deletes "<...>" from the first "<" through the first ">" while the first ">" follows the
// first "<".
std::string withoutTags(std::string_view text);
std::string cleanNumberCell(std::string_view cell);
std::string cleanLocationCell(std::string_view cell);
// The port of a port cell: 0 for a dotted address, else its leading number, else 0.
uint32_t portFromText(std::string_view text);

}  // namespace orq
