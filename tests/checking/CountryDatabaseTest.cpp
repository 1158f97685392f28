// The country of an address from each kind of database, made small in the test: Tor range
// files (IPv4, IPv6, IPv4-mapped), a MaxMind DB written byte by byte, the old GeoIP.dat; the
// order in which they are opened; and the checker script server reporting through one.

#include <gtest/gtest.h>

#include <fstream>

#include "CheckPeers.h"
#include "checking/CountryDatabase.h"
#include "checking/MaxMindCountry.h"
#include "checking/TorGeoIpRanges.h"

namespace orq::checking {
namespace {

using test::CheckerScriptServer;
using test::TempDir;

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const char kTorIpv4[] =
    "# test ranges\n"
    "16777216,16777471,AU\n"      // 1.0.0.0 - 1.0.0.255
    "2130706432,2147483647,DE\n"  // 127.0.0.0 - 127.255.255.255
    "2147483648,2147483903,??\n"  // 128.0.0.0 - 128.0.0.255: no country
    "garbage line\n"
    "3232235520,3232235775,JP\r\n";  // 192.168.0.0 - 192.168.0.255
const char kTorIpv6[] =
    "# test ranges\n"
    "2001:db8::,2001:db8:0:ffff:ffff:ffff:ffff:ffff,NL\n"
    "2a00::,2a00:ffff:ffff:ffff:ffff:ffff:ffff:ffff,FR\n";

TEST(TorGeoIpRanges, Ipv4Ipv6AndMappedAddresses) {
    TorGeoIpRanges db;
    EXPECT_EQ(db.addIpv4Text(kTorIpv4), 3u);
    EXPECT_EQ(db.addIpv6Text(kTorIpv6), 2u);
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.0.0", "AU"},     {"1.0.0.255", "AU"},     {"1.0.1.0", ""},
        {"127.0.0.1", "DE"},   {"128.0.0.1", ""},       {"192.168.0.7", "JP"},
        {"0.0.0.0", ""},       {"255.255.255.255", ""}, {"::ffff:127.0.0.1", "DE"},
        {"2001:db8::1", "NL"}, {"2001:db9::1", ""},     {"2a00:1450::1", "FR"},
        {"::1", ""},           {"not an address", ""},  {"", ""},
        {"1.2.3.4.5", ""},
    };
    for (const auto& [address, code] : cases) EXPECT_EQ(db.countryCode2(address), code) << address;
}

// The MaxMind DB format: a search tree of 24-bit records, 16 zero bytes, the data section,
// then the metadata after its marker.
std::string mmdbString(const std::string& s) {
    return char(0x40 | s.size()) + s;
}
std::string mmdbMap(size_t pairs) {
    return std::string(1, char(0xE0 | pairs));
}
std::string mmdbUint16(uint16_t v) {
    return std::string{char(0xA2), char(v >> 8), char(v & 0xFF)};
}
std::string mmdbUint32(uint32_t v) {
    return std::string{char(0xC4), char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string record24(uint32_t v) {
    return std::string{char(v >> 16), char(v >> 8), char(v)};
}

// IPv4: 0.0.0.0/1 in DE, 128.0.0.0/2 registered to US, the rest unknown.
std::string smallMaxMindDb() {
    const uint32_t nodes = 2;
    const std::string de =
        mmdbMap(1) + mmdbString("country") + mmdbMap(1) + mmdbString("iso_code") + mmdbString("DE");
    const std::string us = mmdbMap(1) + mmdbString("registered_country") + mmdbMap(1) +
                           mmdbString("iso_code") + mmdbString("US");
    std::string db;
    db += record24(nodes + 16 + 0) + record24(1);                        // node 0
    db += record24(nodes + 16 + uint32_t(de.size())) + record24(nodes);  // node 1
    db += std::string(16, '\0') + de + us;
    db += "\xAB\xCD\xEFMaxMind.com";
    db += mmdbMap(9);
    db += mmdbString("node_count") + mmdbUint32(nodes);
    db += mmdbString("record_size") + mmdbUint16(24);
    db += mmdbString("ip_version") + mmdbUint16(4);
    db += mmdbString("database_type") + mmdbString("Test-Country");
    db += mmdbString("languages") + std::string{char(0x00), char(0x04)};  // empty array
    db += mmdbString("binary_format_major_version") + mmdbUint16(2);
    db += mmdbString("binary_format_minor_version") + mmdbUint16(0);
    db += mmdbString("build_epoch") + std::string{char(0x08), char(0x02)} +
          std::string{0, 0, 0, 0, char(0x65), 0, 0, 0};  // uint64 of 8 bytes
    db += mmdbString("description") + mmdbMap(0);
    return db;
}

TEST(MaxMindCountry, CountryThenRegisteredCountry) {
    TempDir dir;
    write(dir.file("test.mmdb"), smallMaxMindDb());
    MaxMindCountry db;
    ASSERT_TRUE(db.open(dir.file("test.mmdb")));
    EXPECT_EQ(db.countryCode2("8.8.8.8"), "DE");
    EXPECT_EQ(db.countryCode2("127.0.0.1"), "DE");
    EXPECT_EQ(db.countryCode2("150.1.2.3"), "US");
    EXPECT_EQ(db.countryCode2("200.1.2.3"), "");
    EXPECT_EQ(db.countryCode2("2001:db8::1"), "");  // an IPv6 address in an IPv4 database
    EXPECT_EQ(db.countryCode2("nonsense"), "");
    MaxMindCountry damaged;
    write(dir.file("damaged.mmdb"), smallMaxMindDb().substr(0, 20));
    EXPECT_FALSE(damaged.open(dir.file("damaged.mmdb")));
    EXPECT_EQ(damaged.countryCode2("8.8.8.8"), "");
}

// The old database's tree: bit 31 set gives the right record.
std::string smallLegacyDb() {
    auto rec = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16)}; };
    const uint32_t countryBegin = 16776960;
    return rec(countryBegin + 56) + rec(countryBegin + 225);  // DE for 0/1, US for 128/1
}

TEST(CountryDatabase, FilesAreToldByTheirContent) {
    TempDir dir;
    write(dir.file("geoip"), kTorIpv4);
    write(dir.file("geoip6"), kTorIpv6);
    write(dir.file("only6"), kTorIpv6);
    write(dir.file("test.mmdb"), smallMaxMindDb());
    write(dir.file("GeoIP.dat"), smallLegacyDb());
    write(dir.file("empty"), "");
    struct Case {
        std::string file, address, code;
    } cases[] = {
        {"geoip", "127.0.0.1", "DE"},   {"geoip", "2001:db8::5", "NL"},  // geoip6 beside it
        {"only6", "2a00::1", "FR"},     {"test.mmdb", "150.0.0.1", "US"},
        {"GeoIP.dat", "8.8.8.8", "DE"}, {"GeoIP.dat", "200.0.0.1", "US"},
    };
    for (const Case& c : cases) {
        auto db = openCountryFile(dir.file(c.file));
        ASSERT_TRUE(db) << c.file;
        EXPECT_EQ(db->countryCode2(c.address), c.code) << c.file << " " << c.address;
    }
    EXPECT_FALSE(openCountryFile(dir.file("empty")));
    EXPECT_FALSE(openCountryFile(dir.file("missing")));
}

TEST(CountryDatabase, TheUsersMmdbThenTorThenTheOldFile) {
    TempDir dir;
    write(dir.file("geoip"), kTorIpv4);
    write(dir.file("test.mmdb"), smallMaxMindDb());
    write(dir.file("GeoIP.dat"), smallLegacyDb());
    write(dir.file("options.ini"),
          std::string(kOptionCountryDatabase) + "=" + dir.file("test.mmdb") + "\nother=1\n");
    CountryDatabasePaths paths = countryDatabasePaths(dir.path());
    EXPECT_EQ(paths.mmdb, dir.file("test.mmdb"));
    EXPECT_EQ(countryDatabasePaths("").mmdb, "");
    paths.torIpv4 = dir.file("geoip");
    paths.torIpv6 = dir.file("no-geoip6");
    paths.legacy = dir.file("GeoIP.dat");
    // 150.0.0.1 tells them apart: US in the MaxMind DB and the old file, none in the ranges.
    auto db = openCountryDatabase(paths);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->countryCode2("150.0.0.1"), "US");
    EXPECT_NE(db->description().find("MaxMind"), std::string::npos);
    paths.mmdb = dir.file("missing.mmdb");
    db = openCountryDatabase(paths);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->countryCode2("150.0.0.1"), "");
    EXPECT_EQ(db->countryCode2("127.0.0.1"), "DE");
    paths.torIpv4 = dir.file("missing");
    db = openCountryDatabase(paths);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->countryCode2("150.0.0.1"), "US");
    paths.legacy = dir.file("missing");
    EXPECT_FALSE(openCountryDatabase(paths));
}

// The checker script server reports the country of the client from a range file.
TEST(CountryDatabase, CheckerServerReportsThroughTheRanges) {
    TempDir dir;
    write(dir.file("geoip"), kTorIpv4);
    CheckerScriptServer script{{"--geoip", dir.file("geoip")}};
    const int fd = test::connectLoopback(script.port());
    ASSERT_GE(fd, 0);
    test::sendAll(fd, "GET / HTTP/1.0\r\nHost: x\r\n\r\n");
    const std::string reply = test::readAll(fd);
    ::close(fd);
    EXPECT_NE(reply.find("REMOTE_ADDR = 127.0.0.1"), std::string::npos) << reply;
    EXPECT_NE(reply.find(" COUNTRY==276"), std::string::npos) << reply;  // DE
}

}  // namespace
}  // namespace orq::checking
