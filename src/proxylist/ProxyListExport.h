#pragma once
// EXPORT of selected proxies: the choice of fields (kept in the settings), and the text and
// HTML writers; also CSV, JSON and URI lists for other tools (ListExportFormats.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"

namespace orq {

inline constexpr int kExportFieldCount = 7;
// Field numbers 0..6, in this fixed order.
inline constexpr const char* kExportFieldNames[kExportFieldCount] = {
    "PROXY IP",        "PROXY PORT",     "PROXY RESPONSE TIME", "PROXY TYPE",
    "PROXY ANONYMITY", "PROXY LOCATION", "PROXY STATE"};
inline constexpr int kFieldIp = 0;
inline constexpr int kFieldPort = 1;

inline constexpr int kSeparatorCount = 9;
// What the separator list shows; separatorText gives what the file gets.
inline constexpr const char* kSeparatorLabels[kSeparatorCount] = {"TAB", ";", "\"", "'", ",",
                                                                  "-",   "|", "/",  "\\"};
std::string separatorText(int position);

// The file's form. Fields: the text or HTML format, chosen by the file name as always; CSV:
// the chosen fields under a header row; JSON and URI lists: every field other tools read.
enum class ExportFormat { Fields, Csv, Json, UriList };
inline constexpr int kExportFormatCount = 4;
inline constexpr const char* kExportFormatLabels[kExportFormatCount] = {
    "TEXT OR HTML", "CSV WITH A HEADER ROW", "JSON", "URI LIST (SCHEME://HOST:PORT)"};

struct ExportSettings {
    std::vector<int> fields;  // field numbers in export order
    bool ipPort = false;      // "EXPORT IN 'IP:PORT' FORMAT"
    int separator = 0;        // position in the separator list
    // Chosen for each export, not stored: a password never leaves the list unasked.
    ExportFormat format = ExportFormat::Fields;
    bool includeLogins = false;  // CSV, JSON and URI lists only
};

// The stored field list: each field number followed by ";" (e.g. "0;1;5;"). Numbers that
// name no field are dropped.
std::vector<int> parseExportFields(std::string_view text);
std::string exportFieldsText(const std::vector<int>& fields);

// The dialog's lists without the widgets.
class ExportFieldChoice {
public:
    explicit ExportFieldChoice(ExportSettings settings) : m_settings(std::move(settings)) {}
    // ADD: appends the chosen fields (numbers of "ALL FIELDS") not yet exported, in list
    // order.
    void add(const std::vector<int>& chosen);
    // RENOVE: removes the chosen exported fields; removing IP or port clears IP:PORT.
    void remove(const std::vector<int>& chosen);
    // The IP:PORT box clicked: IP and then port are appended when missing.
    void setIpPort(bool on);
    // EXPORT: false ("NO FIELDS SELECTED") when no field is exported in a format of fields
    // (JSON and URI lists write every field they have).
    bool canExport() const {
        return !m_settings.fields.empty() || m_settings.format == ExportFormat::Json ||
               m_settings.format == ExportFormat::UriList;
    }
    const ExportSettings& settings() const { return m_settings; }
    ExportSettings& settings() { return m_settings; }

private:
    ExportSettings m_settings;
};

// The values of the proxy's exported fields, in order (a field may give none).
std::vector<std::string> exportValues(const Proxy& proxy, const ExportSettings& settings);
std::string exportText(const std::vector<const Proxy*>& proxies, const ExportSettings& settings);
std::string exportHtml(const std::vector<const Proxy*>& proxies, const ExportSettings& settings);

// RFC 4180 CSV: a header row of the exported field names (and LOGIN, PASSWORD when
// included), then one row per proxy.
std::string exportCsv(const std::vector<const Proxy*>& proxies, const ExportSettings& settings);
// An array of objects with host, port, type (the scheme), types, anonymity, response_time,
// location, country, state (and login, password when included); a web proxy has its url.
std::string exportJson(const std::vector<const Proxy*>& proxies, const ExportSettings& settings);
// One "scheme://[user:pass@]host:port" line per proxy (escaped as URIs are); a proxy whose
// types name no scheme is written "host:port" ("host:port:user:pass" with its login). Web
// proxies have no such form and are left out.
std::string exportUriList(const std::vector<const Proxy*>& proxies, const ExportSettings& settings);

// The save dialog's filter of each format after the first (whose filter is the text and HTML
// pair), and the extension a name gets.
std::string exportFilter(ExportFormat format);
// The save dialog's name with the chosen filter's extension (0 text, 1 HTML) added when
// missing.
std::string exportFileName(const std::string& name, int filterIndex);
// The same for the other formats: ".csv", ".json", ".txt".
std::string exportFileName(const std::string& name, ExportFormat format);
// Writes the text format for a ".txt" name (any case), else HTML; the other formats as
// chosen. A file with passwords is made readable by the user alone. False when the file
// cannot be written.
bool writeExportFile(const std::string& path, const std::vector<const Proxy*>& proxies,
                     const ExportSettings& settings);

}  // namespace orq
