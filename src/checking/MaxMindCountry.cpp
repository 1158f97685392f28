#include "checking/MaxMindCountry.h"

#include <maxminddb.h>

namespace orq::checking {

namespace {

std::string isoCode(MMDB_entry_s& entry, const char* record) {
    MMDB_entry_data_s data{};
    if (MMDB_get_value(&entry, &data, record, "iso_code", nullptr) != MMDB_SUCCESS ||
        !data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING || data.data_size != 2)
        return {};
    return std::string(data.utf8_string, 2);
}

}  // namespace

MaxMindCountry::MaxMindCountry() : m_db(std::make_unique<MMDB_s>()) {}

MaxMindCountry::~MaxMindCountry() {
    if (m_open) MMDB_close(m_db.get());
}

bool MaxMindCountry::open(const std::string& path) {
    if (m_open) MMDB_close(m_db.get());
    m_open = MMDB_open(path.c_str(), MMDB_MODE_MMAP, m_db.get()) == MMDB_SUCCESS;
    m_path = path;
    return m_open;
}

std::string MaxMindCountry::countryCode2(std::string_view address) const {
    if (!m_open || address.size() > 64) return {};
    const std::string text(address);
    int addressError = 0, dbError = 0;
    MMDB_lookup_result_s result =
        MMDB_lookup_string(m_db.get(), text.c_str(), &addressError, &dbError);
    if (addressError != 0 || dbError != MMDB_SUCCESS || !result.found_entry) return {};
    std::string code = isoCode(result.entry, "country");
    if (code.empty()) code = isoCode(result.entry, "registered_country");
    return code;
}

}  // namespace orq::checking
