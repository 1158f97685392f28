// What the proxy list page lists: the rows a fill keeps, the row it picks to select, the sort
// directions, the cell texts, and the fields of a proxy under check that are never read
// while the checker may be writing them. Also the add/modify dialog's save rules.

#include <gtest/gtest.h>

#include "core/ProxyFactsStore.h"
#include "core/ProxyFilterMatch.h"
#include "proxylist/ProxyEdit.h"
#include "proxylist/ProxyListRows.h"

namespace orq {
namespace {

ProxyPtr proxy(int32_t id, const std::string& host, uint32_t port = 80,
               uint8_t state = kProxyUnknown) {
    auto p = std::make_shared<Proxy>();
    p->id = id;
    p->host = host;
    p->port = port;
    p->state = state;
    return p;
}

std::vector<std::string> column(const ProxyListRows& rows, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.count(); ++i) out.push_back(rows.cellText(i, c));
    return out;
}

TEST(ProxyListRows, PicksTheRowToSelect) {
    const std::vector<ProxyPtr> entries = {proxy(2, "a"), proxy(5, "b"), proxy(9, "c")};
    struct Case {
        int32_t current;
        int picked;
        int32_t after;
    };
    for (const Case& c :
         {Case{5, 1, 5}, Case{6, 2, 9}, Case{1, 0, 2}, Case{12, 2, 9}, Case{-1, -1, -1}}) {
        SCOPED_TRACE(c.current);
        ProxyListRows rows;
        int32_t current = c.current;
        EXPECT_EQ(rows.fill(entries, ProxyFilter{}, current), c.picked);
        EXPECT_EQ(current, c.after);
    }
}

TEST(ProxyListRows, ListsOrdinaryProxiesThatPassTheFilterNumberedInOrder) {
    auto placeholder = proxy(3, "0.0.0.0", 0);
    placeholder->randomLinkMarker = kMarkerPlaceholder;
    const std::vector<ProxyPtr> entries = {proxy(1, "192.168.7.9"), placeholder,
                                           proxy(2, "192.169.7.9"), proxy(4, "192.168.1.1")};
    ProxyListRows rows;
    int32_t current = -1;
    rows.fill(entries, ProxyFilter{}, current);
    EXPECT_EQ(column(rows, kColIp),
              (std::vector<std::string>{"192.168.7.9", "192.169.7.9", "192.168.1.1"}));
    ProxyFilter filter;
    filter.ipMask = 0xC0A8FFFFu;  // 192.168.255.255
    rows.fill(entries, filter, current);
    EXPECT_EQ(column(rows, kColIp), (std::vector<std::string>{"192.168.7.9", "192.168.1.1"}));
    EXPECT_EQ(column(rows, kColNumber), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(rows.rowOf(entries[3].get()), 1);
    EXPECT_EQ(rows.rowOf(entries[2].get()), -1);
}

TEST(ProxyListRows, FirstClickSortsNumbersDownAndTextsUp) {
    auto a = proxy(1, "10.0.0.2", 300);
    auto b = proxy(2, "10.0.0.3", 100);
    auto c = proxy(3, "10.0.0.1", 200);
    a->locationName = "France";
    b->locationName = "Brazil";
    c->locationName = "Germany";
    ProxyListRows rows;
    int32_t current = -1;
    rows.fill({a, b, c}, ProxyFilter{}, current);
    rows.sort(kColPort, -1);
    EXPECT_EQ(column(rows, kColPort), (std::vector<std::string>{"300", "200", "100"}));
    rows.sort(kColPort, 1);
    EXPECT_EQ(column(rows, kColPort), (std::vector<std::string>{"100", "200", "300"}));
    rows.sort(kColIp, -1);
    EXPECT_EQ(column(rows, kColIp), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    rows.sort(kColLocation, -1);
    EXPECT_EQ(column(rows, kColLocation),
              (std::vector<std::string>{"BRAZIL", "FRANCE", "GERMANY"}));
    rows.sort(kColNumber, 1);
    EXPECT_EQ(column(rows, kColNumber), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rows.rowOf(c.get()), 2);
}

TEST(ProxyListRows, CellTexts) {
    auto p = proxy(1, "1.2.3.4", 8080, kProxyGood);
    p->responseTime = 3999;
    p->types = kTypeHttp | kTypeSocks5;
    p->anonymity = kAnonHigh;
    p->locationCode2 = "DE";
    p->locationCode3 = "DEU";
    p->locationName = "Germany";
    ProxyListRows rows;
    int32_t current = -1;
    for (int form : {1, 2, 3}) {
        rows.setDisplayForm(form);
        rows.fill({p}, ProxyFilter{}, current);
        EXPECT_EQ(rows.cellText(0, kColLocation), form == 1 ? "DE" : form == 2 ? "DEU" : "GERMANY");
    }
    EXPECT_EQ(column(rows, kColSpeed)[0], "HIGH");
    EXPECT_EQ(column(rows, kColState)[0], "GOOD");
    EXPECT_EQ(column(rows, kColTypes)[0], "HTTP,SOCKS5");
    EXPECT_EQ(column(rows, kColAnonymity)[0], "HIGH ANONYMOUS");
    EXPECT_EQ(column(rows, kColPort)[0], "8080");
}

// From its check's start to its finished report a proxy's checked fields come from the copy
// taken at the start, for the cells, the sort and the filter alike.
TEST(ProxyListRows, FrozenProxyIsReadFromItsCopyUntilThawed) {
    auto p = proxy(1, "1.2.3.4", 80, kProxyGood);
    p->types = kTypeHttp;
    p->locationCode2 = "DE";
    p->locationName = "Germany";
    ProxyListRows rows;
    int32_t current = -1;
    rows.fill({p}, ProxyFilter{}, current);
    rows.freeze({p});
    // What the checker writes meanwhile.
    p->types = kTypeSocks5;
    p->locationCode2 = "FR";
    p->locationName = "France";
    ProxyFilter germany;
    germany.locations = ",DE,";
    rows.fill({p}, germany, current);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.cellText(0, kColTypes), "HTTP");
    EXPECT_EQ(rows.cellText(0, kColLocation), "GERMANY");
    EXPECT_EQ(rows.markChecking(p.get()), 0);
    EXPECT_EQ(rows.cellText(0, kColState), "CHECKING...");
    EXPECT_EQ(rows.thaw(p.get()), 0);
    EXPECT_EQ(rows.cellText(0, kColState), "GOOD");
    EXPECT_EQ(rows.cellText(0, kColTypes), "SOCKS5");
    EXPECT_EQ(rows.cellText(0, kColLocation), "FRANCE");
    EXPECT_FALSE(rows.frozen(p.get()));
    rows.fill({p}, germany, current);
    EXPECT_EQ(rows.count(), 0);
    // A report for a record without a row changes nothing.
    auto gone = proxy(7, "9.9.9.9");
    EXPECT_EQ(rows.thaw(gone.get()), -1);
}

// What the checks measured shows in the KB/S, UPTIME and SITE cells and the tooltip, and the
// list's filter can ask for a speed and for the user's site: an unmeasured proxy never passes.
TEST(ProxyListRows, MeasuredFactsShowAndFilter) {
    ProxyFactsStore facts;
    auto fast = proxy(1, "10.0.0.1"), slow = proxy(2, "10.0.0.2"),
         unmeasured = proxy(3, "10.0.0.3");
    facts.update(factsKey("10.0.0.1", 80), [](ProxyFacts& f) {
        f.speedKiBs = 900;
        f.site = SiteResult::Ok;
        f.add({1, true, 10, 900});
        f.add({2, false, 0, 0});
    });
    facts.update(factsKey("10.0.0.2", 80), [](ProxyFacts& f) {
        f.speedKiBs = 40;
        f.site = SiteResult::Blocked;
        f.siteStatus = 403;
    });
    ProxyListRows rows;
    rows.setFacts(&facts);
    int32_t current = -1;
    rows.fill({fast, slow, unmeasured}, ProxyFilter{}, current);
    EXPECT_EQ(column(rows, kColKiBs), (std::vector<std::string>{"900", "40", ""}));
    EXPECT_EQ(column(rows, kColUptime), (std::vector<std::string>{"50%", "", ""}));
    EXPECT_EQ(column(rows, kColSite), (std::vector<std::string>{"OK", "BLOCKED (HTTP 403)", ""}));
    EXPECT_NE(rows.tooltip(0).find("SPEED: 900 KB/S"), std::string::npos);
    EXPECT_EQ(rows.tooltip(2), "");
    rows.sort(kColKiBs, -1);
    EXPECT_EQ(column(rows, kColKiBs), (std::vector<std::string>{"900", "40", ""}));

    struct Case {
        const char* name;
        uint32_t fasterThanKiBs;
        bool siteOkOnly;
        std::vector<std::string> hosts;
    };
    const Case cases[] = {
        {"faster than 100 KB/S", 100, false, {"10.0.0.1"}},
        {"faster than 10 KB/S", 10, false, {"10.0.0.1", "10.0.0.2"}},
        {"site lets it in", 0, true, {"10.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFilter filter;
        filter.fasterThanKiBs = c.fasterThanKiBs;
        filter.siteOkOnly = c.siteOkOnly;
        EXPECT_FALSE(isFilterEmpty(filter));
        rows.fill({fast, slow, unmeasured}, filter, current);
        EXPECT_EQ(column(rows, kColIp), c.hosts);
    }
}

TEST(ProxyEdit, SaveRules) {
    struct Case {
        const char* name;
        bool newProxy;
        bool automatic;
        uint32_t port;
        uint16_t types;
        uint8_t state;
        bool changed;
    };
    const Case cases[] = {
        {"new with a type, manual", true, false, 80, kTypeHttp, kProxyGood, true},
        {"new without a type", true, false, 80, 0, kProxyBad, true},
        {"port moved, automatic", false, true, 81, kTypeHttp, kProxyUnknown, true},
        {"port moved, manual", false, false, 81, kTypeHttp, kProxyBad, false},
        {"same address, automatic", false, true, 80, kTypeHttp, kProxyBad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proxy record;
        record.host = "10.0.0.1";
        record.port = 80;
        record.state = kProxyBad;
        record.anonymity = kAnonAnonymous;
        record.locationName = "Germany";
        record.webUrl = "http://web/";
        record.addBeforeText = "x";
        const ProxyEditValues initial = proxyEditValues(record);
        ProxyEditValues values = initial;
        values.port = c.port;
        values.types = c.types;
        values.login = "user";
        bool changed = false;
        ASSERT_TRUE(saveProxyEdit(record, values, initial, c.newProxy, c.automatic, changed));
        EXPECT_EQ(record.state.load(), c.state);
        EXPECT_EQ(changed, c.automatic && c.changed);
        EXPECT_EQ(record.port, c.port);
        EXPECT_EQ(record.types, c.types);
        EXPECT_EQ(record.login, "user");
        EXPECT_EQ(record.anonymity, kAnonAnonymous);
        EXPECT_EQ(record.locationName, "Germany");
        EXPECT_TRUE(record.webUrl.empty());
        EXPECT_TRUE(record.addBeforeText.empty());
    }
    Proxy blank;
    bool changed = false;
    ProxyEditValues none;
    none.port = 80;
    EXPECT_FALSE(saveProxyEdit(blank, none, proxyEditValues(blank), true, false, changed));
    EXPECT_EQ(blank.host, "0.0.0.0");
}

}  // namespace
}  // namespace orq
