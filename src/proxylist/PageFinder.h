#pragma once
// Finding proxies in a downloaded proxy-list page: the table form (numbered columns of HTML
// table rows) and the text form (IP:PORT anywhere), with a source's country choice and
// default port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "proxylist/CountryLookup.h"
#include "proxylist/HostResolver.h"
#include "proxylist/ProxyBatch.h"

namespace orq {

// What the web update reads of a source (numbers that are not numbers read as 0).
struct SourceRule {
    std::string url;
    int ipColumn = 0;
    int portColumn = 0;
    int locationColumn = 0;
    int countriesMode = 0;
    int defaultPort = 0;
    std::string countries;
    bool readLocations = false;  // location column above 0

    static SourceRule from(const FinderSource& source);
};

// Decodes the page's character references and adds the proxies it holds to the batch. The
// text form also reads the lines and documents of other tools' list forms (EntryPass.h),
// names resolved through the resolver (null: the system's). Returns the number added.
size_t findProxiesInPage(std::string page, const SourceRule& source, const CountryLookup* countries,
                         ProxyBatch& batch, const HostResolver* resolver = nullptr);

}  // namespace orq
