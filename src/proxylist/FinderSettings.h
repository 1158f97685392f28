#pragma once
// The proxy list and finder choices kept in the settings object: import columns, export
// fields, and the thirteen source lists.

#include "proxylist/FinderSources.h"
#include "proxylist/ProxyListExport.h"
#include "proxylist/ProxyListImport.h"

namespace orq {

class CSettings;

ImportSettings importSettingsFrom(const CSettings& settings);
void storeImportSettings(CSettings& settings, const ImportSettings& import);

ExportSettings exportSettingsFrom(const CSettings& settings);
void storeExportSettings(CSettings& settings, const ExportSettings& exported);

SourceTexts sourceTextsFrom(const CSettings& settings);
void storeSourceTexts(CSettings& settings, const SourceTexts& texts);

}  // namespace orq
