#include "checking/ChainTestOptions.h"

#include "core/Settings.h"

namespace orq::checking {

ChainTestOptions chainTestOptionsOf(const Settings& settings) {
    ChainTestOptions o;
    o.speedTestUrl = settings.speedTestUrl.get();
    o.speedTestMaxBytes = settings.speedTestMaxBytes.load();
    o.speedTestMaxSeconds = settings.speedTestSeconds.load();
    o.testSiteUrl = settings.siteTestUrl.get();
    o.testSiteText = settings.siteTestText.get();
    return o;
}

}  // namespace orq::checking
