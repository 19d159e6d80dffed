/*
 * Converts between 64-bit seconds and local calendar parts with localtime_r and mktime, and fills
 * a ScheduleSettings with its defaults. LocalSecondsOfDay and Reset both split times through
 * SplitLocalTime.
 */
#include "app/core/ScheduleSettings.h"

#include <ctime>

bool SplitLocalTime(__int64 t, LocalTimeParts* out) {
    LocalTimeParts parts;
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    // A negative time is refused before conversion, so every part stays -1.
    bool ok = t >= 0 && localtime_r(&tt, &tm) != nullptr;
    if (ok) {
        parts.year = tm.tm_year + 1900;
        parts.month = tm.tm_mon + 1;
        parts.day = tm.tm_mday;
        parts.hour = tm.tm_hour;
        parts.minute = tm.tm_min;
        parts.second = tm.tm_sec;
        // tm_wday counts from 0 for Sunday, so +1 gives the 1 Sunday .. 7 Saturday that
        // DateMatches tests.
        parts.weekday = tm.tm_wday + 1;
    }
    if (out) *out = parts;
    return ok;
}

__int64 MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900) return -1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide daylight saving for that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<__int64>(t);
}

int LocalSecondsOfDay(__int64 t) {
    LocalTimeParts p;
    if (!SplitLocalTime(t, &p)) return -1;
    // Example: 01:30:15 gives 3600 + 1800 + 15 = 5415.
    return p.hour * 3600 + p.minute * 60 + p.second;
}

void ScheduleSettings::Reset(__int64 now, const CString& myMusic) {
    m_strFileSpecifyName = myMusic + L"VTRec_Sched_Default.mp3";
    m_bEnableSched = 0;
    m_nFileRule = SCHEDULE_FILE_SPECIFIED;
    m_bAutoShutdown = 0;
    m_nDateMode = SCHEDULE_ONCE;
    m_nDateWeekly = 0;
    m_tDateOnce = now;
    m_tTimeStart = now;
    m_tTimeStop = now;
    LocalTimeParts p;
    SplitLocalTime(now, &p);
    // Only the time of day, 01:00:00, counts: 3600 seconds. If now cannot be split, year -1 makes
    // this -1.
    m_tTimeDuration = MakeLocalTime(p.year, p.month, p.day, 1, 0, 0);
    m_nTimeStopMode = 0;
    m_nRecSchedStatus = SCHEDULE_IDLE;
    m_nSchedDuration = 0;
    m_dwSchedStartTick = 0;
    m_bScheduleBusy = 0;
    m_bStartedThisRun = 0;
}
