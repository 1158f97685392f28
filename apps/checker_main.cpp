// orvandelquistram-checker: the checker script as a small HTTP server. Whatever it is asked
// for, it answers with the page the proxy checker reads: the marker, the proxy headers that
// reached it with their values, the peer's address and, when the country is known,
// " COUNTRY==" with its numeric code.
//
//   orvandelquistram-checker --listen ADDRESS:PORT [--auth USER:PASS | --auth-file FILE]
//       [--geoip FILE] [--countries country.dat] [--country-code NNN] [--head-time S]
//   orvandelquistram-checker --help | --version
//
// --auth-file reads USER:PASS from the first line of a file, so the password does not show
// in the process list.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checking/CheckerScript.h"
#include "checking/CheckerServer.h"
#include "checking/CountryDatabase.h"
#include "core/CountryTable.h"

namespace {

using orq::checking::CountryDatabase;

struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;
    std::string expectedAuthorization;  // "Basic <base64>" when authentication is required
    std::string geoipPath;              // empty: the installed databases, newest kind first
    std::string countriesPath;
    std::string forcedCode;
    orq::checking::CheckerServerLimits limits;
};

struct Lookup {
    std::unique_ptr<CountryDatabase> geoip;
    std::map<std::string, std::string> numericByCode2;
    std::string forcedCode;

    std::string numericFor(const char* address) const {
        if (!forcedCode.empty()) return forcedCode;
        if (!geoip) return {};
        const auto it = numericByCode2.find(geoip->countryCode2(address));
        return it == numericByCode2.end() ? std::string() : it->second;
    }
};

const char* const kUsage =
    "Usage: orvandelquistram-checker --listen ADDRESS:PORT\n"
    "           [--auth USER:PASS | --auth-file FILE]\n"
    "           [--geoip FILE] [--countries country.dat] [--country-code NNN]\n"
    "           [--head-time SECONDS]\n"
    "       orvandelquistram-checker --help | --version\n";

const char* const kHelp =
    "\n"
    "The proxy checker script of ORVANDELQUISTRAM as a small HTTP server. Whatever it is\n"
    "asked for, it answers with the page the proxy checker reads: the proxy headers that\n"
    "reached it, the address the request came from and, when it can tell, that address's\n"
    "country. Set \"PROXY CHECKER SCRIPT URL\" to http://HOST:PORT/ of this server.\n"
    "\n"
    "  --listen ADDRESS:PORT   where to listen, for example 0.0.0.0:8081 (required)\n"
    "  --auth USER:PASS        answer 401 to requests without these basic credentials\n"
    "  --auth-file FILE        as --auth, USER:PASS read from the first line of FILE\n"
    "  --geoip FILE            country database: a MaxMind .mmdb, a Tor geoip range file\n"
    "                          (its geoip6 beside it read too) or a legacy GeoIP.dat\n"
    "                          (default /usr/share/tor/geoip and geoip6 of tor-geoipdb,\n"
    "                          else /usr/share/GeoIP/GeoIP.dat)\n"
    "  --countries FILE        country code table (default the installed country.dat)\n"
    "  --country-code NNN      report this numeric country code for every client\n"
    "  --head-time SECONDS     time a client has to send its whole request (default 10)\n"
    "  --help                  show this text and exit\n"
    "  --version               show the version and exit\n";

void usage() {
    std::fputs(kUsage, stderr);
}

enum class Parsed { Run, Help, Version, Wrong };

Parsed parseOptions(int argc, char** argv, Options& o) {
    bool listen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Parsed::Help;
        if (arg == "--version") return Parsed::Version;
        if (i + 1 >= argc) return Parsed::Wrong;
        const std::string value = argv[++i];
        if (arg == "--listen") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos) return Parsed::Wrong;
            o.address = value.substr(0, colon);
            const long port = std::strtol(value.c_str() + colon + 1, nullptr, 10);
            if (port <= 0 || port > 65535) return Parsed::Wrong;
            o.port = static_cast<uint16_t>(port);
            listen = true;
        } else if (arg == "--auth") {
            if (value.find(':') == std::string::npos) return Parsed::Wrong;
            o.expectedAuthorization = "Basic " + orq::checking::base64Encode(value);
        } else if (arg == "--auth-file") {
            std::ifstream in(value);
            std::string line;
            if (!std::getline(in, line)) return Parsed::Wrong;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find(':') == std::string::npos) return Parsed::Wrong;
            o.expectedAuthorization = "Basic " + orq::checking::base64Encode(line);
        } else if (arg == "--geoip") {
            o.geoipPath = value;
        } else if (arg == "--countries") {
            o.countriesPath = value;
        } else if (arg == "--country-code") {
            if (value.size() != 3) return Parsed::Wrong;
            o.forcedCode = value;
        } else if (arg == "--head-time") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || seconds < 1 || seconds > 3600)
                return Parsed::Wrong;
            o.limits.headTime = std::chrono::seconds(seconds);
        } else {
            return Parsed::Wrong;
        }
    }
    return listen ? Parsed::Run : Parsed::Wrong;
}

// country.dat next to an installed program, else the source tree's copy.
std::string defaultCountriesPath(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        const auto installed =
            exe.parent_path().parent_path() / "share/orvandelquistram/countries/country.dat";
        if (std::filesystem::exists(installed, ec)) return installed.string();
    }
    (void)argv0;
    return std::string(ORQ_SOURCE_RESOURCES) + "/countries/country.dat";
}

bool equalConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The header fields of a request head as CGI variables ("X-Forwarded-For" ->
// "HTTP_X_FORWARDED_FOR"), in arrival order.
std::vector<std::pair<std::string, std::string>> headerVariables(const std::string& head) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        const std::string line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            std::string name = "HTTP_";
            for (char c : line.substr(0, colon)) {
                name +=
                    c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            out.emplace_back(name, trim(line.substr(colon + 1)));
        }
        at = end;
    }
    return out;
}

// The reply to a whole request head.
std::string answer(const std::string& head, uint32_t peer, const Options& options,
                   const Lookup& lookup) {
    const auto variables = headerVariables(head);
    if (!options.expectedAuthorization.empty()) {
        std::string given;
        for (const auto& [name, value] : variables) {
            if (name == "HTTP_AUTHORIZATION") given = value;
        }
        if (!equalConstantTime(given, options.expectedAuthorization)) {
            const std::string body = "AUTHORIZATION REQUIRED\n";
            return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                   "realm=\"checker\"\r\nContent-Type: text/plain\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
    }
    char dotted[INET_ADDRSTRLEN] = {};
    const uint32_t network = htonl(peer);
    ::inet_ntop(AF_INET, &network, dotted, sizeof dotted);
    const std::string page =
        orq::checking::checkerPage(variables, dotted, lookup.numericFor(dotted));
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-cache\r\n"
           "Content-Length: " +
           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (parseOptions(argc, argv, options)) {
        case Parsed::Help:
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        case Parsed::Version:
            std::printf("orvandelquistram-checker %s\n", ORQ_VERSION);
            return 0;
        case Parsed::Wrong:
            usage();
            return 2;
        case Parsed::Run:
            break;
    }
    ::signal(SIGPIPE, SIG_IGN);

    Lookup lookup;
    lookup.forcedCode = options.forcedCode;
    if (lookup.forcedCode.empty()) {
        lookup.geoip = options.geoipPath.empty()
                           ? orq::checking::openCountryDatabase({})
                           : orq::checking::openCountryFile(options.geoipPath);
        const std::string countries =
            options.countriesPath.empty() ? defaultCountriesPath(argv[0]) : options.countriesPath;
        std::ifstream in(countries, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::vector<orq::CountryRow> rows;
        orq::parseCountryLines(text, rows);
        for (const auto& row : rows) lookup.numericByCode2[row.code2] = row.numeric;
    }

    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(options.port);
    if (::inet_pton(AF_INET, options.address.c_str(), &sa.sin_addr) != 1) {
        std::fprintf(stderr, "orvandelquistram-checker: bad address %s\n", options.address.c_str());
        return 2;
    }
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd, 128) != 0) {
        std::fprintf(stderr, "orvandelquistram-checker: cannot listen on %s:%u: %s\n",
                     options.address.c_str(), options.port, std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "orvandelquistram-checker: listening on %s:%u%s\n",
                 options.address.c_str(), options.port,
                 lookup.geoip || !lookup.forcedCode.empty() ? "" : " (no country database)");
    orq::checking::runCheckerServer(listenFd, options.limits,
                                    [&](const std::string& head, uint32_t peer) {
                                        return answer(head, peer, options, lookup);
                                    });
}
