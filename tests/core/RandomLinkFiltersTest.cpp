// random-links.filters read back: conditions land on the placeholder of their id, and a file
// that is not ours, a damaged line or a write cut short are told apart.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/RandomLinkFilters.h"

namespace orq {
namespace {

TEST(RandomLinkFiltersTest, LinesLandOnTheirPlaceholderAndDamageIsTold) {
    const char* header = "ORVANDELQUISTRAM RANDOM LINK FILTERS 1\n";
    struct Case {
        std::string text;
        bool ours, damaged;
        uint32_t kibs;  // what placeholder 7 gets
        bool siteOk;
    } cases[] = {
        {std::string(header) + "7\t250\t1\n", true, false, 250, true},
        {std::string(header) + "7\t250\t1\n9\t10\t0\n", true, false, 250, true},  // 9 is gone
        {std::string(header) + "\n7\t30\t0\n\n", true, false, 30, false},
        {std::string(header) + "7\tfast\t1\n", true, true, 0, false},
        {std::string(header) + "7\t250\t2\n", true, true, 0, false},
        {std::string(header) + "7\t250\n", true, true, 0, false},
        {std::string(header) + "7\t250\t1", true, true, 250, true},  // cut short
        {"ORVANDELQUISTRAM RANDOM LINK FILTERS 1", true, true, 0, false},
        {"", false, false, 0, false},
        {"7\t250\t1\n", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto link = std::make_shared<Proxy>();
        link->id = 7;
        link->randomLinkMarker = 1;
        auto plain = std::make_shared<Proxy>();
        plain->id = 8;
        const std::vector<ProxyPtr> entries{link, plain};
        bool damaged = false;
        EXPECT_EQ(applyRandomLinkFilters(c.text, entries, damaged), c.ours);
        EXPECT_EQ(damaged, c.damaged);
        EXPECT_EQ(link->filter.fasterThanKiBs, c.kibs);
        EXPECT_EQ(link->filter.siteOkOnly, c.siteOk);
        EXPECT_EQ(plain->filter.fasterThanKiBs, 0u);
    }
}

}  // namespace
}  // namespace orq
