#include "gui/chains/FilterEditing.h"

#include "core/CountryTable.h"
#include "core/Settings.h"
#include "gui/proxylist/ProxyFilterDialog.h"

namespace orq::gui {

FilterEditor proxyFilterEditor(const CountryTable* countries, const Settings& settings) {
    return [countries, &settings](QWidget* parent, ProxyFilter& filter, FilterDialogMode mode) {
        static const CountryTable kNoCountries;
        ProxyFilterDialog dialog(countries ? *countries : kNoCountries,
                                 int(settings.locationDisplayForm.load()), parent);
        dialog.setMode(mode == FilterDialogMode::RandomLink ? ProxyFilterDialog::Mode::AddRandomLink
                       : mode == FilterDialogMode::ProxyList ? ProxyFilterDialog::Mode::AddFromList
                                                             : ProxyFilterDialog::Mode::ListFilter);
        // The add-from-list dialog lists by the protocols' fields alone.
        dialog.showMeasuredConditions(mode != FilterDialogMode::ProxyList &&
                                      (!settings.speedTestUrl.get().empty() ||
                                       !settings.siteTestUrl.get().empty() ||
                                       filter.fasterThanKiBs > 0 || filter.siteOkOnly));
        dialog.setFilter(filter);
        if (dialog.exec() != QDialog::Accepted) return false;
        filter = dialog.filter();
        return true;
    };
}

}  // namespace orq::gui
