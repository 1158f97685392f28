#include "proxylist/ProxyListExport.h"

#include <algorithm>

#include "core/DataFile.h"
#include "proxylist/CountryLookup.h"

namespace orq {

namespace {

bool endsWithNoCase(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           asciiLower(std::string_view(text).substr(text.size() - suffix.size())) == suffix;
}

bool has(const std::vector<int>& fields, int field) {
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// One exported value and how the HTML writer frames it.
enum class ValueKind { HostPort, Host, Port, Other };
struct Value {
    ValueKind kind;
    std::string text;
};

std::vector<Value> values(const Proxy& p, const ExportSettings& s) {
    std::vector<Value> out;
    for (int field : s.fields) {
        switch (field) {
            case kFieldIp:
                if (!p.webUrl.empty())
                    out.push_back({ValueKind::Host, p.webUrl});
                else if (s.ipPort)
                    out.push_back(
                        {ValueKind::HostPort, p.host + ":" + std::to_string(int32_t(p.port))});
                else
                    out.push_back({ValueKind::Host, p.host});
                break;
            case kFieldPort:
                if (!s.ipPort) out.push_back({ValueKind::Port, std::to_string(int32_t(p.port))});
                break;
            case 2:
                out.push_back({ValueKind::Other, std::to_string(p.responseTime)});
                break;
            case 3:
                out.push_back({ValueKind::Other, proxyTypeList(p.types)});
                break;
            case 4:
                out.push_back({ValueKind::Other, anonymityText(p.anonymity)});
                break;
            case 5:
                out.push_back({ValueKind::Other, p.locationName});
                break;
            case 6:
                out.push_back({ValueKind::Other, proxyStateText(p.state)});
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace

std::string separatorText(int position) {
    if (position <= 0 || position >= kSeparatorCount) return "\t";
    return kSeparatorLabels[position];
}

std::vector<int> parseExportFields(std::string_view text) {
    std::vector<int> fields;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t semi = text.find(';', pos);
        if (semi == std::string_view::npos) break;  // a piece without ";" is not a value
        std::string_view piece = text.substr(pos, semi - pos);
        pos = semi + 1;
        if (piece.size() == 1 && piece[0] >= '0' && piece[0] < '0' + kExportFieldCount)
            fields.push_back(piece[0] - '0');
    }
    return fields;
}

std::string exportFieldsText(const std::vector<int>& fields) {
    std::string text;
    for (int f : fields) text += std::to_string(f) + ";";
    return text;
}

void ExportFieldChoice::add(const std::vector<int>& chosen) {
    if (m_settings.fields.size() >= 8) return;
    std::vector<int> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    for (int f : sorted)
        if (f >= 0 && f < kExportFieldCount && !has(m_settings.fields, f))
            m_settings.fields.push_back(f);
}

void ExportFieldChoice::remove(const std::vector<int>& chosen) {
    for (int f : chosen) {
        auto it = std::find(m_settings.fields.begin(), m_settings.fields.end(), f);
        if (it == m_settings.fields.end()) continue;
        m_settings.fields.erase(it);
        if ((f == kFieldIp || f == kFieldPort) && m_settings.ipPort) m_settings.ipPort = false;
    }
}

void ExportFieldChoice::setIpPort(bool on) {
    m_settings.ipPort = on;
    if (!has(m_settings.fields, kFieldIp) || !has(m_settings.fields, kFieldPort)) {
        if (!has(m_settings.fields, kFieldIp)) m_settings.fields.push_back(kFieldIp);
        if (!has(m_settings.fields, kFieldPort)) m_settings.fields.push_back(kFieldPort);
    }
}

std::vector<std::string> exportValues(const Proxy& proxy, const ExportSettings& settings) {
    std::vector<std::string> out;
    for (auto& v : values(proxy, settings)) out.push_back(std::move(v.text));
    return out;
}

std::string exportText(const std::vector<const Proxy*>& proxies, const ExportSettings& settings) {
    const std::string separator = separatorText(settings.separator);
    std::string out;
    for (const Proxy* p : proxies) {
        std::vector<std::string> line = exportValues(*p, settings);
        for (size_t i = 0; i < line.size(); ++i) {
            if (i) out += separator;
            out += line[i];
        }
        out += "\n";
    }
    return out;
}

std::string exportHtml(const std::vector<const Proxy*>& proxies, const ExportSettings& settings) {
    const int n = int(settings.fields.size());
    const std::string c = std::to_string(settings.ipPort ? n - 1 : n);
    std::string out =
        "<html>\n<head>\n<title>PROXY LIST</title>\n"
        "<meta http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"
        "<http-equiv=\"PRAGMA\" content=\"NO-CACHE\">\n"
        "<meta name=\"Generator\" content=\"ORVANDELQUISTRAM\">\n"
        "<meta name=\"Description\" content=\"PROXY LIST\">\n"
        "</head>\n"
        "<body leftmargin=\"0\" topmargin=\"0\" marginwidth=\"0\" marginheight=\"0\">\n"
        "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" "
        "height=\"100%\" align=\"center\" valign=\"top\" bgcolor=\"#FFFFFF\">\n";
    out += "\t<tr valign=\"top\">\n\t<td colspan=\"" + c +
           "\" align=\"center\">PROXY LIST<br><br></td>\n\t</tr>\n";
    out += "\t<tr valign=\"top\">\n";
    for (int f : settings.fields) {
        if (f < 0 || f >= kExportFieldCount) continue;
        if (settings.ipPort && f == kFieldIp)
            out += "\t<td align=\"left\"> PROXY IP:PROXY PORT </td>\n";
        else if (settings.ipPort && f == kFieldPort)
            continue;
        else
            out += std::string("\t<td align=\"left\"> ") + kExportFieldNames[f] + " </td>\n";
    }
    out += "\t</tr>\n";
    for (const Proxy* p : proxies) {
        bool first = true;
        for (const Value& v : values(*p, settings)) {
            if (first)
                out +=
                    v.kind == ValueKind::Other ? "\t<tr valign=\"top\">" : " \t<tr valign=\"top\">";
            first = false;
            out += "<td> " + v.text + " </td>";
        }
        out += "</tr>\n";
    }
    out += "\t<tr valign=\"top\" height=\"100%\">\n\t<td colspan=\"" + c +
           "\" align=\"center\"></td>\n\t</tr>\n</table>\n</body>\n</html>\n";
    return out;
}

std::string exportFileName(const std::string& name, ExportFormat format) {
    const char* extension = format == ExportFormat::Csv    ? ".csv"
                            : format == ExportFormat::Json ? ".json"
                                                           : ".txt";
    if (format == ExportFormat::Fields) return name;
    return endsWithNoCase(name, extension) ? name : name + extension;
}

std::string exportFileName(const std::string& name, int filterIndex) {
    if (filterIndex == 0 && !endsWithNoCase(name, ".txt")) return name + ".txt";
    if (filterIndex == 1 && !endsWithNoCase(name, ".html")) return name + ".html";
    return name;
}

bool writeExportFile(const std::string& path, const std::vector<const Proxy*>& proxies,
                     const ExportSettings& settings) {
    std::string bytes;
    switch (settings.format) {
        case ExportFormat::Fields:
            bytes = endsWithNoCase(path, ".txt") ? exportText(proxies, settings)
                                                 : exportHtml(proxies, settings);
            break;
        case ExportFormat::Csv:
            bytes = exportCsv(proxies, settings);
            break;
        case ExportFormat::Json:
            bytes = exportJson(proxies, settings);
            break;
        case ExportFormat::UriList:
            bytes = exportUriList(proxies, settings);
            break;
    }
    int error = 0;
    const bool secrets = settings.includeLogins && settings.format != ExportFormat::Fields;
    return writeFileAtomically(path, bytes, error,
                               secrets ? FileMode::UserOnly : FileMode::KeepMode);
}

}  // namespace orq
