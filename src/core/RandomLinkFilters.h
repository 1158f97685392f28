#pragma once
// The conditions of a random link's filter that proxies.dat has no room for (its layout is
// fixed): a speed at least and the user's own site letting the proxy in (ProxyFilter's
// fasterThanKiBs and siteOkOnly). Kept in "random-links.filters" in the data directory, one
// line per random-link placeholder that has any: "id<TAB>KiB/s<TAB>0|1". Written whole from
// the placeholders of the list, so a deleted link loses its line; a damaged file is reported
// and kept aside, and only loses these conditions, never a link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"

namespace orq {

class MessageSink;
class ProxyStore;

inline constexpr const char* kRandomLinkFiltersFileName = "random-links.filters";

// The file's text for these entries (placeholders with a condition only).
std::string serializeRandomLinkFilters(const std::vector<ProxyPtr>& entries);
// Sets the conditions the text names on the placeholders of that id; false for a text that
// is not this file; `damaged` when lines had to be skipped.
bool applyRandomLinkFilters(std::string_view text, const std::vector<ProxyPtr>& entries,
                            bool& damaged);

// Reads the file (a missing one is no error) into the store's placeholders.
bool loadRandomLinkFilters(const std::string& dataDir, ProxyStore& store, MessageSink& sink);
bool saveRandomLinkFilters(const std::string& dataDir, const ProxyStore& store, MessageSink& sink);
// Changes whenever what the save would write changes.
uint64_t randomLinkFiltersHash(const ProxyStore& store);

}  // namespace orq
