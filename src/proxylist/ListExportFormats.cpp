// The export formats other tools read: CSV with a header row, JSON and URI lists.

#include <nlohmann/json.hpp>

#include "proxylist/ProxyLineReader.h"
#include "proxylist/ProxyListExport.h"

namespace orq {

namespace {

std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void csvRow(std::string& out, const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size(); ++i) {
        if (i) out += ',';
        out += csvField(row[i]);
    }
    out += "\r\n";
}

bool hasLogin(const Proxy& p, const ExportSettings& s) {
    return s.includeLogins && !p.login.empty();
}

// User information as RFC 3986 writes it: unreserved bytes as they are, the rest %XX.
std::string uriEscaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string exportFilter(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv:
            return "CSV (*.csv)";
        case ExportFormat::Json:
            return "JSON (*.json)";
        case ExportFormat::UriList:
            return "Text (*.txt)";
        case ExportFormat::Fields:
            break;
    }
    return "Text (*.txt);;HTML (*.html)";
}

std::string exportCsv(const std::vector<const Proxy*>& proxies, const ExportSettings& settings) {
    std::vector<std::string> header;
    for (int f : settings.fields) {
        if (f < 0 || f >= kExportFieldCount) continue;
        if (settings.ipPort && f == kFieldPort) continue;
        header.push_back(settings.ipPort && f == kFieldIp ? "PROXY IP:PROXY PORT"
                                                          : kExportFieldNames[f]);
    }
    if (settings.includeLogins) {
        header.push_back("LOGIN");
        header.push_back("PASSWORD");
    }
    std::string out;
    csvRow(out, header);
    for (const Proxy* p : proxies) {
        std::vector<std::string> row = exportValues(*p, settings);
        if (settings.includeLogins) {
            row.push_back(p->login);
            row.push_back(p->password);
        }
        csvRow(out, row);
    }
    return out;
}

std::string exportJson(const std::vector<const Proxy*>& proxies, const ExportSettings& settings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Proxy* p : proxies) {
        nlohmann::ordered_json o;
        if (!p->webUrl.empty()) o["url"] = p->webUrl;
        o["host"] = p->host;
        o["port"] = p->port;
        o["type"] = std::string(schemeOfTypes(p->types, hasLogin(*p, settings)));
        o["types"] = proxyTypeList(p->types);
        o["anonymity"] = anonymityText(p->anonymity);
        o["response_time"] = p->responseTime;
        o["location"] = p->locationName;
        o["country"] = p->locationCode2;
        o["state"] = proxyStateText(p->state);
        if (hasLogin(*p, settings)) {
            o["login"] = p->login;
            o["password"] = p->password;
        }
        list.push_back(std::move(o));
    }
    // Texts from old lists may hold bytes that are not UTF-8; they are written replaced.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string exportUriList(const std::vector<const Proxy*>& proxies,
                          const ExportSettings& settings) {
    std::string out;
    for (const Proxy* p : proxies) {
        if (!p->webUrl.empty()) continue;
        const bool login = hasLogin(*p, settings);
        const std::string_view scheme = schemeOfTypes(p->types, login);
        const std::string address = p->host + ":" + std::to_string(p->port);
        if (scheme.empty()) {
            out += address;
            if (login) out += ":" + p->login + ":" + p->password;
        } else {
            out += std::string(scheme) + "://";
            if (login) out += uriEscaped(p->login) + ":" + uriEscaped(p->password) + "@";
            out += address;
        }
        out += "\n";
    }
    return out;
}

}  // namespace orq
