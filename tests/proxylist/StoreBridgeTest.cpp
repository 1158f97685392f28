// The bridges to the program's stores and settings: imports land in the proxy store with
// fresh ids and within its limit; the stored choices survive a round trip.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/ProxyStore.h"
#include "core/Settings.h"
#include "proxylist/FinderSettings.h"
#include "proxylist/StoreProxyList.h"

namespace orq {
namespace {

TEST(StoreProxyList, AppendsWithFreshIdsAndFindsDuplicates) {
    test::RecordingSink sink;
    ProxyStore store("/nonexistent", sink);
    Proxy existing;
    existing.host = "1.2.3.4";
    existing.port = 8080;
    existing.id = 0;
    store.addNew(existing);

    StoreProxyList list(store);
    EventList events;
    test::RecordingUpdates ui;
    ImportContext context{list, nullptr, events, ui, sink, false};
    auto added = importProxyFile(test::fixturePath("plain_list.txt"),
                                 ImportSettings{0, 0, 0, false}, context);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, 3u);  // 1.2.3.4:8080 was there already
    ASSERT_EQ(store.count(), 4u);
    for (size_t i = 0; i < store.count(); ++i) EXPECT_EQ(store.at(i)->id, int32_t(i + 1));
    EXPECT_EQ(store.at(1)->host, "1.2.3.5");
    EXPECT_EQ(store.at(1)->state.load(), kProxyUnknown);

    ProxyBatch web;
    importWebProxyText(test::readFixture("web_proxies.txt"), nullptr, web);
    ASSERT_EQ(list.append(web.proxies()), 3u);
    ProxyPtr cgi = store.at(4);
    EXPECT_EQ(cgi->webUrl, "http://cgi.example.test/nph-proxy.cgi?url=");
    EXPECT_EQ(cgi->types, kTypeCgi);
    EXPECT_EQ(cgi->kind, kKindWeb);
    EXPECT_EQ(cgi->state.load(), kProxyGood);
    EXPECT_EQ(cgi->removeText, "junk");
}

TEST(StoreProxyList, StopsAtTheStoreLimit) {
    test::RecordingSink sink;
    ProxyStore store("/nonexistent", sink);
    StoreProxyList list(store);
    std::vector<FoundProxy> many(ProxyStore::kMaxEntries + 10);
    EXPECT_EQ(list.append(many), ProxyStore::kMaxEntries);
    ProxyBatch batch;
    list.prepare(batch);
    EXPECT_TRUE(batch.full());
}

TEST(FinderSettings, RoundTrips) {
    Settings settings;
    settings.applyDefaults();
    ImportSettings import = importSettingsFrom(settings);
    EXPECT_EQ(import.ipColumn, 1);
    EXPECT_EQ(import.portColumn, 2);
    EXPECT_EQ(import.locationColumn, 4);
    EXPECT_TRUE(import.takeLocations);
    import.chooseIpPortFormat();
    storeImportSettings(settings, import);
    EXPECT_FALSE(importSettingsFrom(settings).columnFormat());

    ExportSettings exported{{1, 0}, true, 4};
    storeExportSettings(settings, exported);
    EXPECT_EQ(settings.exportFields.get(), "1;0;");
    ExportSettings back = exportSettingsFrom(settings);
    EXPECT_EQ(back.fields, (std::vector<int>{1, 0}));
    EXPECT_TRUE(back.ipPort);
    EXPECT_EQ(back.separator, 4);

    FinderSources sources;
    sources.load(sourceTextsFrom(settings));
    EXPECT_EQ(sources.size(), 0u);  // the defaults hold no source
    FinderSource u = sources.addProposal();
    u.url = "http://list.test/";
    sources.add(u);
    storeSourceTexts(settings, sources.save());
    EXPECT_EQ(settings.sourceUrls.get(), "http://list.test/;");
    FinderSources again;
    again.load(sourceTextsFrom(settings));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.sources()[0], u);
}

}  // namespace
}  // namespace orq
