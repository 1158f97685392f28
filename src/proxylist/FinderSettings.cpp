/*
 * Copies the import, export and source choices between the settings object and the plain structs
 * the list and finder code works with. Each store function writes back the fields its counterpart
 * reads, so the two have to change together. The source lists go through one ordered array of
 * pointers that both directions share.
 */
#include "proxylist/FinderSettings.h"

#include "core/Settings.h"

namespace orq {

namespace {

// The settings' source lists in field order.
std::array<GuardedText*, kSourceFieldCount> sourceLists(Settings& s) {
    // The position here is the field number of sourceField(): entry 5 is the countries mode in
    // both. Swapping two entries would load stored values into the wrong field.
    return {&s.sourceUrls,        &s.sourceUseFlags,        &s.sourceIpColumns,
            &s.sourcePortColumns, &s.sourceLocationColumns, &s.sourceCountriesModes,
            &s.sourceCountries,   &s.sourceScopes,          &s.sourceLoginRequiredFlags,
            &s.sourceLogins,      &s.sourcePasswords,       &s.sourceLoginMethods,
            &s.sourceDefaultPorts};
}

}  // namespace

ImportSettings importSettingsFrom(const Settings& s) {
    ImportSettings i;
    i.ipColumn = s.importIpColumn.load();
    i.portColumn = s.importPortColumn.load();
    i.locationColumn = s.importLocationColumn.load();
    i.takeLocations = s.importGetLocation.load() != 0;
    return i;
}

void storeImportSettings(Settings& s, const ImportSettings& i) {
    // Columns are stored in one byte, so only 0 to 255 survive the round trip.
    s.importIpColumn = uint8_t(i.ipColumn);
    s.importPortColumn = uint8_t(i.portColumn);
    s.importLocationColumn = uint8_t(i.locationColumn);
    s.importGetLocation = i.takeLocations ? 1 : 0;
}

ExportSettings exportSettingsFrom(const Settings& s) {
    ExportSettings e;
    e.fields = parseExportFields(s.exportFields.get());
    e.ipPort = s.exportAddressForm.load() != 0;
    e.separator = s.exportSeparator.load();
    return e;
}

void storeExportSettings(Settings& s, const ExportSettings& e) {
    s.exportFields.set(exportFieldsText(e.fields));
    s.exportAddressForm = e.ipPort ? 1 : 0;
    s.exportSeparator = uint8_t(e.separator);
}

SourceTexts sourceTextsFrom(const Settings& settings) {
    SourceTexts texts;
    // The const cast only serves to share sourceLists(); nothing but get() is called on the lists
    // here.
    auto lists = sourceLists(const_cast<Settings&>(settings));
    for (int f = 0; f < kSourceFieldCount; ++f) texts[f] = lists[f]->get();
    return texts;
}

void storeSourceTexts(Settings& settings, const SourceTexts& texts) {
    auto lists = sourceLists(settings);
    for (int f = 0; f < kSourceFieldCount; ++f) lists[f]->set(texts[f]);
}

}  // namespace orq
