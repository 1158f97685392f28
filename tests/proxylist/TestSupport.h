#pragma once
// Helpers shared by the proxy list tests: a recording notifier and message sink, the country
// rows the fixtures use, fixture file access and a finder source to download from.

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../e2e/E2eHarness.h"
#include "core/MessageSink.h"
#include "core/UiNotifier.h"
#include "proxylist/CountryLookup.h"
#include "proxylist/WebUpdateThread.h"
#include "support/MessageSinks.h"
#include "support/RecordingNotifier.h"

namespace orq::test {

// Records what a worker tells the main window, or (as the update's notifier) its reports.
class RecordingUpdates : public RecordingNotifier {
public:
    // The update reports, in order.
    std::vector<ui::UpdateReport> reports() const {
        std::vector<ui::UpdateReport> out;
        for (const auto& c : calls())
            if (const auto* r = std::get_if<ui::UpdateReport>(&c)) out.push_back(*r);
        return out;
    }
};

inline CountryLookup fixtureCountries() {
    std::vector<CountryRow> vocabulary = {
        {"276", "DE", "DEU", "Germany"},        {"276", "DE", "DEU", "Deutschland"},
        {"840", "US", "USA", "United States"},  {"250", "FR", "FRA", "France"},
        {"826", "GB", "GBR", "United Kingdom"}, {"999", "XX", "XXX", "Nowhere"},
    };
    std::vector<CountryRow> canonical = {
        {"276", "DE", "DEU", "Germany"},
        {"840", "US", "USA", "United States"},
        {"250", "FR", "FRA", "France"},
        {"826", "GB", "GBR", "United Kingdom"},
    };
    return CountryLookup(std::move(vocabulary), std::move(canonical));
}

inline std::string fixturePath(const std::string& name) {
    return std::string(ORQ_TEST_FIXTURES) + "/proxylist/" + name;
}

inline std::string readFixture(const std::string& name) {
    return readFile(fixturePath(name));
}

// A used finder source reading the page's columns ip, port and location (0: none).
inline FinderSource finderSource(const std::string& url, int ip = 0, int port = 0,
                                 int location = 0) {
    FinderSource u;
    u.url = url;
    u.use = "1";
    u.ipColumn = std::to_string(ip);
    u.portColumn = std::to_string(port);
    u.locationColumn = std::to_string(location);
    u.defaultPort = "0";
    return u;
}

}  // namespace orq::test
