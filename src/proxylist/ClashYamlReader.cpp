// The part of YAML that a Clash "proxies:" list uses: items begun by "- ", each a block of
// "key: value" lines or one "{key: value, ...}" flow map, with plain, single- or
// double-quoted scalars. Nested maps inside an item (ws-opts and the like) are passed over.

#include <map>

#include "core/Records.h"
#include "proxylist/ProxyDocumentReader.h"

namespace orq {

namespace {

struct Line {
    std::string_view text;  // without the line end
    size_t indent = 0;      // leading spaces
};

bool isBlankOrComment(std::string_view text) {
    for (char c : text) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A scalar value: quotes removed ('' and the common backslash escapes inside them), a plain
// value ends before " #".
std::string scalar(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '\'') {
        std::string out;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            out += text[i];
        }
        return out;
    }
    if (text.size() >= 2 && text.front() == '"') {
        std::string out;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '"') break;
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char e = text[++i];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                continue;
            }
            out += text[i];
        }
        return out;
    }
    const size_t comment = text.find(" #");
    return std::string(trim(text.substr(0, comment)));
}

// Splits at a separator outside quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

using Fields = std::map<std::string, std::string, std::less<>>;

// "key: value" into the fields; a key with nothing after the colon opens a nested map.
void addField(std::string_view text, Fields& fields) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = trim(text.substr(0, colon));
    if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'')) {
        key.remove_prefix(1);
        key.remove_suffix(1);
    }
    fields.emplace(std::string(key), scalar(text.substr(colon + 1)));
}

void addFlowMap(std::string_view text, Fields& fields) {
    text = trim(text);
    if (!text.empty() && text.front() == '{') text.remove_prefix(1);
    const size_t close = text.rfind('}');
    if (close != std::string_view::npos) text = text.substr(0, close);
    for (std::string_view pair : splitOutsideQuotes(text, ',')) addField(pair, fields);
}

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string field(const Fields& fields, std::string_view key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// The entry of one item; false for a type other than socks5 and http, an entry over TLS
// (which the chain walk does not speak) and one without a usable server and port.
bool readItem(const Fields& fields, ProxyEntry& entry) {
    const std::string type = lowerText(field(fields, "type"));
    if (type != "socks5" && type != "http") return false;
    const std::string tls = lowerText(field(fields, "tls"));
    if (tls == "true" || tls == "yes" || tls == "on") return false;
    std::optional<uint32_t> port = strictPort(field(fields, "port"));
    if (!port || !setEntryHost(entry, field(fields, "server"))) return false;
    entry.port = *port;
    entry.login = field(fields, "username");
    entry.password = field(fields, "password");
    entry.types = typesOfScheme(type, !entry.login.empty());
    return true;
}

}  // namespace

ProxyDocument readClashProxies(std::string_view text) {
    ProxyDocument result;
    std::vector<Line> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        Line line{text.substr(pos, end - pos), 0};
        while (line.indent < line.text.size() && line.text[line.indent] == ' ') ++line.indent;
        lines.push_back(line);
        pos = end + 1;
    }
    size_t i = 0;
    for (; i < lines.size(); ++i)
        if (lines[i].indent == 0 &&
            trim(lines[i].text.substr(0, lines[i].text.find(" #"))) == "proxies:")
            break;
    if (i == lines.size()) return result;
    result.recognised = true;

    auto skip = [&](std::string_view item) {
        if (result.skipped++ == 0) result.firstSkipped = quotedItem(trim(item));
    };
    ++i;
    while (i < lines.size()) {
        const Line& line = lines[i];
        if (isBlankOrComment(line.text)) {
            ++i;
            continue;
        }
        std::string_view body = line.text.substr(line.indent);
        if (body.front() != '-') {
            if (line.indent == 0) break;  // the next top-level key
            skip(body);                   // a stray line inside the list
            ++i;
            continue;
        }
        // One item: its first line after "- ", then the lines indented deeper than the dash.
        Fields fields;
        const size_t dashIndent = line.indent;
        std::string_view first = trim(body.substr(1));
        std::string flow;
        size_t keyIndent = std::string_view::npos;
        if (!first.empty() && first.front() == '{') {
            flow = std::string(first);
        } else if (!first.empty()) {
            addField(first, fields);
            keyIndent = line.text.find_first_not_of(' ', dashIndent + 1);
        }
        ++i;
        while (i < lines.size() &&
               (isBlankOrComment(lines[i].text) || lines[i].indent > dashIndent)) {
            const Line& more = lines[i++];
            if (isBlankOrComment(more.text)) continue;
            std::string_view moreBody = trim(more.text);
            if (!flow.empty() && flow.find('}') == std::string::npos) {
                flow += ' ';
                flow += moreBody;
                continue;
            }
            if (keyIndent == std::string_view::npos) keyIndent = more.indent;
            if (more.indent == keyIndent) addField(moreBody, fields);
        }
        if (!flow.empty()) addFlowMap(flow, fields);
        ProxyEntry entry;
        if (readItem(fields, entry)) {
            result.entries.push_back(std::move(entry));
        } else {
            const std::string name = field(fields, "name");
            skip(name.empty() ? std::string(body) : "- name: " + name);
        }
    }
    return result;
}

}  // namespace orq
