#pragma once
// The proxy list and finder choices kept in the settings object: import columns, export
// fields, and the thirteen source lists.

#include "proxylist/FinderSources.h"
#include "proxylist/ProxyListExport.h"
#include "proxylist/ProxyListImport.h"

namespace orq {

class Settings;

ImportSettings importSettingsFrom(const Settings& settings);
void storeImportSettings(Settings& settings, const ImportSettings& import);

ExportSettings exportSettingsFrom(const Settings& settings);
void storeExportSettings(Settings& settings, const ExportSettings& exported);

SourceTexts sourceTextsFrom(const Settings& settings);
void storeSourceTexts(Settings& settings, const SourceTexts& texts);

}  // namespace orq
