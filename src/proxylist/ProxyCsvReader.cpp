// The CSV this program exports, read back: a header row naming the columns ("PROXY IP",
// "PROXY PORT" or "PROXY IP:PROXY PORT", "PROXY TYPE", "LOGIN", "PASSWORD"; others ignored),
// then RFC 4180 rows (quoted fields may hold commas, quotes and line breaks).

#include <vector>

#include "proxylist/ProxyDocumentReader.h"

namespace orq {

namespace {

// The next row from `pos`; false at the end of the text.
bool nextRow(std::string_view text, size_t& pos, std::vector<std::string>& row) {
    row.clear();
    if (pos >= text.size()) return false;
    std::string field;
    bool quoted = false;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (pos < text.size() && text[pos] == '"') {
                field += '"';
                ++pos;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += c;
        }
    }
    row.push_back(std::move(field));
    return true;
}

int columnOf(const std::vector<std::string>& header, std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return int(i);
    return -1;
}

std::string cell(const std::vector<std::string>& row, int column) {
    return column >= 0 && size_t(column) < row.size() ? row[size_t(column)] : std::string();
}

}  // namespace

ProxyDocument readProxyCsv(std::string_view text) {
    ProxyDocument result;
    size_t pos = 0;
    std::vector<std::string> header, row;
    if (!nextRow(text, pos, header)) return result;
    const int address = columnOf(header, "PROXY IP:PROXY PORT");
    const int host = columnOf(header, "PROXY IP");
    const int port = columnOf(header, "PROXY PORT");
    if (address < 0 && (host < 0 || port < 0)) return result;
    const int type = columnOf(header, "PROXY TYPE");
    const int login = columnOf(header, "LOGIN");
    const int password = columnOf(header, "PASSWORD");
    result.recognised = true;
    while (nextRow(text, pos, row)) {
        if (row.size() == 1 && row[0].empty()) continue;  // a blank line
        ProxyEntry entry;
        std::string hostText = cell(row, host), portText = cell(row, port);
        if (address >= 0) {
            const std::string both = cell(row, address);
            const size_t colon = both.rfind(':');
            hostText = both.substr(0, colon);
            portText = colon == std::string::npos ? std::string() : both.substr(colon + 1);
        }
        std::optional<uint32_t> portNumber = strictPort(portText);
        if (!portNumber || !setEntryHost(entry, hostText)) {
            if (result.skipped++ == 0) {
                std::string line;
                for (const std::string& f : row) line += (line.empty() ? "" : ",") + f;
                result.firstSkipped = quotedItem(line);
            }
            continue;
        }
        entry.port = *portNumber;
        entry.login = cell(row, login);
        entry.password = cell(row, password);
        entry.types = typesOfWords(cell(row, type), !entry.login.empty());
        result.entries.push_back(std::move(entry));
    }
    return result;
}

}  // namespace orq
