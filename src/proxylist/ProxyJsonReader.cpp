#include <nlohmann/json.hpp>

#include "core/Protocols.h"
#include "proxylist/ProxyDocumentReader.h"

namespace orq {

namespace {

using nlohmann::json;

// The first member of the object with one of these names that holds a string or a number.
const json* member(const json& object, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto it = object.find(name);
        if (it != object.end() && (it->is_string() || it->is_number())) return &*it;
    }
    return nullptr;
}

std::string text(const json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_unsigned()) return std::to_string(value->get<uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<int64_t>());
    return {};
}

bool readObject(const json& object, ProxyEntry& entry) {
    const json* host = member(object, {"host", "ip", "server", "address", "addr"});
    const json* port = member(object, {"port"});
    if (!host || !host->is_string() || !port) return false;
    std::optional<uint32_t> portNumber = strictPort(text(port));
    if (!portNumber || !setEntryHost(entry, host->get_ref<const std::string&>())) return false;
    entry.port = *portNumber;
    entry.login = text(member(object, {"login", "username", "user"}));
    entry.password = text(member(object, {"password", "pass"}));
    const bool withLogin = !entry.login.empty();
    // "types" (the list this program writes) before "type" (its scheme, or another tool's).
    for (const char* key : {"types", "type", "protocol"}) {
        auto it = object.find(key);
        if (it == object.end()) continue;
        if (it->is_string())
            entry.types = typesOfWords(it->get_ref<const std::string&>(), withLogin);
        if (it->is_array())
            for (const json& word : *it)
                if (word.is_string())
                    entry.types |= typesOfWords(word.get_ref<const std::string&>(), withLogin);
        if (entry.types != 0) break;
    }
    return true;
}

}  // namespace

ProxyDocument readProxyJson(std::string_view document) {
    ProxyDocument result;
    size_t first = document.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (document[first] != '[' && document[first] != '{'))
        return result;
    json parsed = json::parse(document.begin(), document.end(), nullptr, false);
    if (parsed.is_discarded()) return result;
    if (parsed.is_object()) {
        auto list = parsed.find("proxies");
        if (list == parsed.end() || !list->is_array()) return result;
        parsed = std::move(*list);
    }
    if (!parsed.is_array()) return result;
    result.recognised = true;
    for (const json& item : parsed) {
        ProxyEntry entry;
        bool read = false;
        if (item.is_object()) {
            read = readObject(item, entry);
        } else if (item.is_string()) {
            std::optional<ProxyEntry> line = readProxyLine(item.get_ref<const std::string&>());
            if (!line) {
                // A plain "a.b.c.d:port" string is a proxy too.
                const std::string& s = item.get_ref<const std::string&>();
                const size_t colon = s.rfind(':');
                std::optional<uint32_t> port =
                    colon == std::string::npos ? std::nullopt : strictPort(s.substr(colon + 1));
                if (port && setEntryHost(entry, s.substr(0, colon))) {
                    entry.port = *port;
                    read = true;
                }
            } else {
                entry = std::move(*line);
                read = true;
            }
        }
        if (read) {
            result.entries.push_back(std::move(entry));
            continue;
        }
        if (result.skipped++ == 0)
            result.firstSkipped =
                quotedItem(item.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    return result;
}

uint16_t typesOfWords(std::string_view words, bool withLogin) {
    uint16_t types = 0;
    size_t pos = 0;
    while (pos <= words.size()) {
        size_t comma = words.find(',', pos);
        if (comma == std::string_view::npos) comma = words.size();
        std::string_view word = words.substr(pos, comma - pos);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        uint16_t bits = typesOfScheme(word, withLogin);
        if (bits == 0) {
            for (const ProtocolInfo& p : protocols()) {
                std::string_view name = p.name;
                if (name.size() != word.size()) continue;
                bool same = true;
                for (size_t i = 0; i < name.size() && same; ++i)
                    same = name[i] ==
                           (word[i] >= 'a' && word[i] <= 'z' ? char(word[i] - 32) : word[i]);
                if (same) bits = p.bit;
            }
        }
        types |= bits;
        pos = comma + 1;
    }
    return types;
}

std::string quotedItem(std::string_view text) {
    std::string out(text.substr(0, kQuotedItemLength));
    // Shown in a message: no control bytes.
    for (char& c : out)
        if (c == '\t')
            c = ' ';
        else if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    if (text.size() > kQuotedItemLength) out += "...";
    return out;
}

}  // namespace orq
