// The recording schedule's fields, as the main window holds them, and the
// local-time helpers the schedule works with.
//
// Times are 64-bit seconds since 1970 read as local time.  Of m_tDateOnce
// only the date counts; of the three time fields only the time of day.
#pragma once

#include "platform/cstring.h"
#include "platform/wintypes.h"

// A local time split into its calendar parts; every part is -1 when the
// time cannot be converted.  weekday: 1 Sunday .. 7 Saturday.
struct LocalTimeParts {
    int year = -1;
    int month = -1;  // 1..12
    int day = -1;    // 1..31
    int hour = -1;
    int minute = -1;
    int second = -1;
    int weekday = -1;
};

// Splits t into local calendar parts; false (all parts -1) when it cannot.
bool SplitLocalTime(__int64 t, LocalTimeParts* out);
// The time of the given local calendar parts (daylight saving decided by
// the system); -1 when they make no time.
__int64 MakeLocalTime(int year, int month, int day, int hour, int minute, int second);
// Seconds since local midnight of t's time of day; -1 when it cannot be converted.
int LocalSecondsOfDay(__int64 t);

enum ScheduleStatus {
    SCHEDULE_IDLE = 0,
    SCHEDULE_RUNNING = 1,
    SCHEDULE_PREPARING = 2,
};

enum ScheduleDateMode {
    SCHEDULE_ONCE = 1,
    SCHEDULE_DAILY = 2,
    SCHEDULE_WEEKLY = 3,
};

enum ScheduleFileRule {
    SCHEDULE_FILE_APPEND_RULE = 1,  // a new file named by the File Append rule
    SCHEDULE_FILE_SPECIFIED = 2,    // m_strFileSpecifyName
};

struct ScheduleSettings {
    // Stored in the schedule file.
    BOOL m_bEnableSched = 0;
    int m_nFileRule = SCHEDULE_FILE_SPECIFIED;
    CString m_strFileSpecifyName;
    BOOL m_bAutoShutdown = 0;
    int m_nDateMode = SCHEDULE_ONCE;
    // With the weekly mode: 0 Monday to Friday, 1 Saturday and Sunday,
    // 2 Sunday, 3 Monday .. 8 Saturday.
    int m_nDateWeekly = 0;
    __int64 m_tDateOnce = 0;
    __int64 m_tTimeStart = 0;
    __int64 m_tTimeStop = 0;
    __int64 m_tTimeDuration = 0;  // its time of day is the duration
    int m_nTimeStopMode = 0;      // non-zero: stop at m_tTimeStop; 0: after the duration
    int m_nRecSchedStatus = SCHEDULE_IDLE;

    // Run state, never stored.
    int m_nSchedDuration = 0;       // seconds the running scheduled recording lasts
    DWORD m_dwSchedStartTick = 0;   // tick count at the scheduled start
    BYTE m_bScheduleBusy = 0;       // the check does nothing while set
    BOOL m_bStartedThisRun = 0;     // the running status comes from a start of this run
    // Why the schedule file's specified file was refused and the File
    // Append rule taken instead; said at the first start, then emptied.
    CString m_strRefusedFileMessage;

    // The defaults: FileSpecifyName in myMusic (which ends with '/'), the
    // three times and the date at now, the duration one hour.
    void Reset(__int64 now, const CString& myMusic);
};
