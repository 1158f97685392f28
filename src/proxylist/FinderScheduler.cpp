/*
 * Decides on each tick whether the automatic update and the automatic check fire, from rules read
 * out of the settings and a clock reading passed in. Both go through fires() with a track of their
 * own, so neither delays the other. start() has to come before the first tick(), or an EVERY rule
 * finds no starting time and counts as elapsed at once.
 */
#include "proxylist/FinderScheduler.h"

#include "core/Settings.h"

namespace orq {

ScheduleRule ScheduleRule::updateRule(const Settings& s) {
    return {s.autoUpdate.load() != 0 && s.useWebUpdate.load() != 0, s.updateMode.load(),
            s.updateTime.load(), s.updateDays.load()};
}

ScheduleRule ScheduleRule::checkRule(const Settings& s) {
    return {s.autoCheck.load() != 0, s.checkMode.load(), s.checkTime.load(), s.checkDays.load()};
}

LocalTime LocalTime::of(int64_t secondsSince1970) {
    std::time_t t = std::time_t(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_wday counts from Sunday as 0; the shift turns Sunday into 6 and Monday into 0, matching
    // the bits of the rule's days.
    return {(tm.tm_wday + 6) % 7, tm.tm_hour, tm.tm_min};
}

void FinderScheduler::start(int64_t now, const ScheduleRule& update, const ScheduleRule& check) {
    restartUpdateInterval(now, update);
    restartCheckInterval(now, check);
}

void FinderScheduler::restartUpdateInterval(int64_t now, const ScheduleRule& update) {
    m_update.last = update.every() ? now : 0;
}

void FinderScheduler::restartCheckInterval(int64_t now, const ScheduleRule& check) {
    m_check.last = check.every() ? now : 0;
}

bool FinderScheduler::fires(Track& track, int64_t now, const LocalTime& local,
                            const ScheduleRule& rule) {
    const bool day = local.weekday >= 0 && local.weekday < 7 && (rule.days >> local.weekday) & 1;
    const int hours = int(rule.time >> 16);
    const int minutes = int(rule.time & 0xFFFF);
    bool due = false;
    if (!rule.every()) {
        due = day && local.hour == hours && local.minute == minutes;
        track.last = 0;
    } else {
        const int64_t interval = (int64_t(hours) * 60 + minutes) * 60;
        // A last time later than now means the clock was set back; it counts as elapsed, or the
        // wait could far exceed the interval.
        if (track.last != 0 && track.last <= now && now - track.last < interval) {
            due = false;
        } else {
            // The interval restarts on a day that is not chosen too, so the rhythm carries on
            // through it.
            track.last = now;
            due = day;
        }
    }
    if (!due) {
        track.latch = false;
        return false;
    }
    // An AT minute spans several ticks: the latch lets the first through and is cleared by the
    // first tick that is not due.
    if (track.latch) return false;
    track.latch = true;
    return true;
}

FinderScheduler::Due FinderScheduler::tick(int64_t now, const LocalTime& local,
                                           const ScheduleRule& update, const ScheduleRule& check) {
    Due due;
    if (update.enabled) due.update = fires(m_update, now, local, update);
    if (check.enabled) due.check = fires(m_check, now, local, check);
    return due;
}

}  // namespace orq
