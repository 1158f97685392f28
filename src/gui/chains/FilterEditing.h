#pragma once
// How the chain dialogs edit a proxy filter: through the proxy filter dialog, in the mode
// that fits the caller. Tests put their own editor in its place.

#include <functional>

#include "core/Records.h"

class QWidget;

namespace orq {
class CountryTable;
class Settings;
}  // namespace orq

namespace orq::gui {

enum class FilterDialogMode {
    Plain,       // "PROXY FILTER" with OK "FILTER" (changing a random link)
    ProxyList,   // "PROXY FILTER" (the add-from-list dialog)
    RandomLink,  // "SET FILTER SETTINGS FOR RANDOM PROXY" with OK "ADD RANDOM PROXY"
};

// Runs the dialog preset with `filter`; true with OK, and `filter` then holds its values.
using FilterEditor = std::function<bool(QWidget* parent, ProxyFilter& filter, FilterDialogMode)>;

// The program's proxy filter dialog, listing the countries of the table (none without one)
// in the settings' display form.
FilterEditor proxyFilterEditor(const CountryTable* countries, const Settings& settings);

}  // namespace orq::gui
