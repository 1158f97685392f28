#pragma once
// Bringing proxies into the proxy list from outside: IMPORT of text and HTML files (a table
// pass over numbered columns and an IP:PORT text pass, after the lines and documents in the
// forms of other tools, EntryPass.h), IMPORT WEB PROXIES, and PASTE.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "proxylist/CountryLookup.h"
#include "proxylist/EntryPass.h"
#include "proxylist/EventRecorder.h"
#include "proxylist/HostResolver.h"
#include "proxylist/ProxyBatch.h"

namespace orq {

class MessageSink;
class UiNotifier;

// The import dialog's choices (kept in the settings). IP column 0 and port column 0 mean
// IP:PORT format.
struct ImportSettings {
    int ipColumn = 1;
    int portColumn = 2;
    int locationColumn = 4;
    bool takeLocations = true;
    // Host names in the list are resolved (the import dialog's choice, not stored); off, they
    // are counted as not resolved and no name is looked up.
    bool resolveNames = true;

    bool columnFormat() const { return ipColumn != 0 || portColumn != 0; }
    // The radio "PROXY LIST IN IP:PORT FORMAT" / "PROXY LIST IN COLUMN FORMAT" clicked.
    void chooseIpPortFormat();
    void chooseColumnFormat();
    // A column edit losing the focus.
    void clampColumns();
};

// The title of the message that ends an import or a paste.
inline constexpr char kImportTitle[] = "IMPORT PROXIES";

// The passes of IMPORT over a file's text (character references decoded first). Adds to the
// batch and returns how many proxies were added; the tally, when given, adds what was known
// and skipped. Names resolve through the resolver (null: the system's).
size_t importProxyText(std::string text, const ImportSettings& settings,
                       const CountryLookup* countries, ProxyBatch& batch,
                       ImportTally* tally = nullptr, const HostResolver* resolver = nullptr);

// PASTE: the IP:PORT scan without the duplicate test; a port of 65536 or more (a negative
// number included) is refused. Lines and documents of the other forms are read as IMPORT
// reads them, also without the duplicate test.
size_t pasteProxyText(std::string_view text, ProxyBatch& batch, ImportTally* tally = nullptr,
                      const HostResolver* resolver = nullptr);

struct WebProxyImport {
    size_t added = 0;
    bool wrongFormat = false;  // a finder source list was given; reading stopped there
};
// IMPORT WEB PROXIES over a file's text: one web proxy per "http://" line of nine fields.
WebProxyImport importWebProxyText(std::string_view text, const CountryLookup* countries,
                                  ProxyBatch& batch);

// The file as text mode reads it: lines joined, each followed by "\n" (a "\r" before a line
// end is dropped). nullopt when the file cannot be read.
std::optional<std::string> readTextFile(const std::string& path);
// Bytes as text mode reads them (the same line rule).
std::string textModeText(std::string_view bytes);

// What the import commands need besides the file.
struct ImportContext {
    ProxyListTarget& list;
    const CountryLookup* countries = nullptr;  // null: no locations
    EventRecorder& events;
    UiNotifier& ui;
    MessageSink& messages;
    bool checkAutomatically = false;         // "CHECK PROXIES AUTOMATICALLY"
    const HostResolver* resolver = nullptr;  // null: the system's
};

// IMPORT of a text already read (a file's, or one sent to the control API): the passes, the
// UPDATE event, the check request and the summary through the context's sink. Returns the
// number of proxies added.
size_t importProxies(std::string text, const ImportSettings& settings, ImportContext& context);
// The IMPORT command after its dialog and file choice. nullopt when the file cannot be read
// (the command ends without a message); otherwise the number of proxies added, and the
// import's summary (importSummary) shown through the context's sink.
std::optional<size_t> importProxyFile(const std::string& path, const ImportSettings& settings,
                                      ImportContext& context);
// The IMPORT WEB PROXIES command after its file choice.
std::optional<size_t> importWebProxyFile(const std::string& path, ImportContext& context);
// The PASTE command over the clipboard text; returns the number of proxies added (also in the
// tally, when given, with what was skipped).
size_t pasteProxies(std::string_view clipboardText, ProxyListTarget& list,
                    ImportTally* tally = nullptr, const HostResolver* resolver = nullptr);

}  // namespace orq
