#pragma once
// The proxy finder's weekly schedule: automatic update and automatic check, each "AT" a time
// of day or "EVERY" an interval, on chosen week days, each with its fire-once latch. Driven by
// a 10-second tick with the time given by the caller, so tests control the clock.

#include <cstdint>
#include <ctime>

namespace orq {

class Settings;

struct ScheduleRule {
    bool enabled = false;
    uint8_t mode = 0;   // 0 AT, 1 EVERY
    uint32_t time = 0;  // hours << 16 | minutes
    uint32_t days = 0;  // bit 0 Monday ... bit 6 Sunday

    bool every() const { return mode == 1; }
    static ScheduleRule updateRule(const Settings& settings);  // also needs the web update switch
    static ScheduleRule checkRule(const Settings& settings);
};

struct LocalTime {
    int weekday = 0;  // 0 Monday ... 6 Sunday
    int hour = 0;
    int minute = 0;
    static LocalTime of(int64_t secondsSince1970);
};

class FinderScheduler {
public:
    struct Due {
        bool update = false;
        bool check = false;
    };

    // At creation: an EVERY schedule counts its interval from now.
    void start(int64_t now, const ScheduleRule& update, const ScheduleRule& check);
    // The scheduler settings were applied.
    void restartUpdateInterval(int64_t now, const ScheduleRule& update);
    void restartCheckInterval(int64_t now, const ScheduleRule& check);

    // One tick: which of the two fire now. Each fires once per due period.
    Due tick(int64_t now, const LocalTime& local, const ScheduleRule& update,
             const ScheduleRule& check);

    int64_t lastCheck() const { return m_check.last; }

private:
    struct Track {
        int64_t last = 0;
        bool latch = false;
    };
    static bool fires(Track& track, int64_t now, const LocalTime& local, const ScheduleRule& rule);

    Track m_update;
    Track m_check;
};

}  // namespace orq
