#pragma once
// A MaxMind DB (.mmdb: GeoLite2-Country, DB-IP's country lite, ...) read through libmaxminddb:
// the country's iso_code of the address's record, else that of its registered country.

#include <memory>
#include <string>

#include "checking/CountryDatabase.h"

struct MMDB_s;

namespace orq::checking {

class MaxMindCountry : public CountryDatabase {
public:
    MaxMindCountry();
    ~MaxMindCountry() override;
    MaxMindCountry(const MaxMindCountry&) = delete;
    MaxMindCountry& operator=(const MaxMindCountry&) = delete;

    // False when the file cannot be opened or is no MaxMind DB.
    bool open(const std::string& path);

    std::string countryCode2(std::string_view address) const override;
    std::string description() const override { return "MaxMind DB " + m_path; }

private:
    std::unique_ptr<MMDB_s> m_db;
    bool m_open = false;
    std::string m_path;
};

}  // namespace orq::checking
