#include <gtest/gtest.h>

#include <type_traits>

#include "StoreFixtures.h"
#include "core/ChainStore.h"
#include "core/EventLogStore.h"
#include "core/ProxyStore.h"
#include "core/RecordFields.h"
#include "core/Settings.h"

namespace orq {
namespace {

template <typename T>
T valueOf(const T& v) {
    return v;
}
template <typename T>
T valueOf(const std::atomic<T>& v) {
    return v.load();
}

// Gives every field its own value, the n-th field n (texts "fN", id lists {N, N+1}).
struct Numbering {
    int n = 0;
    template <typename... F>
    void operator()(FieldRole, F&... f) {
        (give(f), ...);
    }
    template <typename T>
    void give(T& v) {
        ++n;
        if constexpr (std::is_same_v<T, std::string>)
            v = "f" + std::to_string(n);
        else if constexpr (std::is_same_v<T, std::vector<int32_t>>)
            v = {n, n + 1};
        else if constexpr (requires { v.load(); })
            v = static_cast<decltype(v.load())>(n);
        else
            v = static_cast<T>(n);
    }
};

// The fields of the two records that differ, by their number in the table.
struct Differences {
    int n = 0;
    std::vector<int> differing;
    std::vector<FieldRole> roles;
    template <typename A, typename B>
    void operator()(FieldRole role, const A& a, const B& b) {
        ++n;
        if (valueOf(a) != valueOf(b)) {
            differing.push_back(n);
            roles.push_back(role);
        }
    }
};

template <typename Visit, typename R>
Differences differences(Visit visit, const R& a, const R& b) {
    Differences d;
    visit(d, a, b);
    return d;
}

const auto kProxyFields = [](auto& v, auto&... p) { visitProxyFields(v, p...); };
const auto kChainFields = [](auto& v, auto&... c) { visitChainFields(v, c...); };

TEST(RecordFields, EveryProxyFieldSurvivesCopyAndFile) {
    Proxy original;
    Numbering numbering;
    visitProxyFields(numbering, original);
    ASSERT_EQ(numbering.n, 28);

    Proxy assigned;
    assigned = original;
    EXPECT_TRUE(differences(kProxyFields, original, assigned).differing.empty());

    std::vector<ProxyPtr> loaded;
    ASSERT_EQ(parseProxiesFile(serializeProxiesFile({std::make_shared<Proxy>(original)}), loaded),
              ProxyFileStatus::Ok);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(differences(kProxyFields, original, *loaded[0]).differing.empty());

    // A duplicate takes everything but the random link's marker and filter.
    Proxy duplicate;
    copyConstructorFields(original, duplicate);
    const Differences d = differences(kProxyFields, original, duplicate);
    EXPECT_EQ(d.differing.size(), 7u);
    for (FieldRole role : d.roles) EXPECT_EQ(role, FieldRole::LinkFilter);
}

TEST(RecordFields, EveryChainFieldSurvivesTheFile) {
    auto original = std::make_shared<Chain>();
    Numbering numbering;
    visitChainFields(numbering, *original);
    ASSERT_EQ(numbering.n, 12);

    std::vector<ChainPtr> loaded;
    ASSERT_EQ(parseChainsFile(serializeChainsFile({original}), loaded), ChainFileStatus::Ok);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(differences(kChainFields, *original, *loaded[0]).differing.empty());
}

TEST(RecordFields, EveryEventFieldSurvivesTheFile) {
    test::TempDataDir dir;
    Settings settings;
    settings.installDir = dir.str();
    settings.logLimit = 10;
    LogEvent original;
    Numbering numbering;
    visitLogEventFields(numbering, original);
    ASSERT_EQ(numbering.n, 4);

    EventLogStore store(settings);
    store.append(original);
    EventLogStore again(settings);
    ASSERT_TRUE(again.loadFromBytes(store.saveToBytes()));
    LogEvent loaded;
    ASSERT_TRUE(again.eventAt(0, loaded));
    const auto fields = [](auto& v, auto&... e) { visitLogEventFields(v, e...); };
    EXPECT_TRUE(differences(fields, original, loaded).differing.empty());
}

}  // namespace
}  // namespace orq
