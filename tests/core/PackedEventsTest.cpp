// The packed event list against a plain list of events: every removal must keep the texts of
// the events that stay, also across block boundaries and for texts longer than a block.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "core/PackedEvents.h"

namespace orq {
namespace {

void expectSame(const PackedEvents& packed, const std::deque<LogEvent>& model) {
    ASSERT_EQ(packed.size(), model.size());
    size_t i = 0;
    for (const EventView e : packed) {
        ASSERT_EQ(e.description, model[i].description) << "event " << i;
        ASSERT_EQ(e.type, model[i].type);
        ASSERT_EQ(e.time, model[i].time);
        ASSERT_EQ(e.local, model[i].local);
        ++i;
    }
}

LogEvent event(std::mt19937& random, int n) {
    // Mostly request-sized texts, some empty, some longer than a whole block.
    const int kind = static_cast<int>(random() % 20);
    const size_t length = kind == 0 ? 0 : kind == 1 ? 100 * 1024 : 40 + random() % 200;
    std::string text(length, static_cast<char>('a' + n % 26));
    if (!text.empty()) text.front() = '#';
    LogEvent e(static_cast<uint8_t>(2 + random() % 4), n, text);
    return e;
}

TEST(PackedEvents, EveryRemovalKeepsTheOtherEventsWhole) {
    std::mt19937 random(7);
    PackedEvents packed;
    std::deque<LogEvent> model;
    for (int step = 0; step < 6000; ++step) {
        const int op = static_cast<int>(random() % 10);
        if (op < 6 || model.empty()) {
            const LogEvent e = event(random, step);
            packed.push_back(e);
            model.push_back(e);
        } else if (op < 8) {
            const size_t n = 1 + random() % 40;
            packed.pop_front(n);
            model.erase(model.begin(),
                        model.begin() + static_cast<std::ptrdiff_t>(std::min(n, model.size())));
        } else if (op == 8) {
            const size_t index = random() % model.size();
            packed.erase(index);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            const auto type = static_cast<uint8_t>(2 + random() % 4);
            packed.eraseType(type);
            std::erase_if(model, [&](const LogEvent& e) { return e.type == type; });
        }
        if (step % 97 == 0) expectSame(packed, model);
    }
    expectSame(packed, model);
    packed.clear();
    EXPECT_TRUE(packed.empty());
    packed.push_back(LogEvent(2, 1, "after clear"));
    EXPECT_EQ(packed[0].description, "after clear");
    EXPECT_EQ(packed[0].toEvent().description, "after clear");
}

// A view of the log tells new events and dropped old ones from these two counts alone.
TEST(PackedEvents, NumbersGoOnAcrossFrontDropsAndOtherRemovalsCountAsReshuffles) {
    PackedEvents packed;
    for (int i = 0; i < 10; ++i) packed.push_back(LogEvent(2, i, "e" + std::to_string(i)));
    EXPECT_EQ(packed.firstNumber(), 0u);
    packed.pop_front(3);
    packed.erase(0);  // the front too
    EXPECT_EQ(packed.firstNumber(), 4u);
    EXPECT_EQ(packed[0].description, "e4");
    EXPECT_EQ(packed.reshuffles(), 0u);
    packed.pop_front(100);  // more than there are
    EXPECT_EQ(packed.firstNumber(), 10u);

    for (int i = 10; i < 20; ++i) packed.push_back(LogEvent(i % 2 ? 2 : 3, i, "x"));
    uint64_t before = packed.reshuffles();
    packed.erase(3);
    EXPECT_GT(packed.reshuffles(), before);
    before = packed.reshuffles();
    packed.eraseType(3);
    EXPECT_GT(packed.reshuffles(), before);
    before = packed.reshuffles();
    packed.clear();
    EXPECT_GT(packed.reshuffles(), before);
}

}  // namespace
}  // namespace orq
