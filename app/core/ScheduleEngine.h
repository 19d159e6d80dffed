// The recording schedule: once, daily or weekly, at a time of day, for a
// duration or up to a stop time.
//
// The main window owns the ScheduleSettings and implements IScheduleHost;
// it calls CheckSchedule once at start, every 600 s while the schedule is
// enabled and idle (NeedsIdleCheck) and on every heartbeat while it is
// preparing or running (NeedsTickCheck).  The clock is a parameter so that
// tests can set the date and time.
#pragma once

#include "app/core/ScheduleSettings.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

// What the schedule needs of the main window.
class IScheduleHost {
public:
    virtual ~IScheduleHost() = default;
    // Starts a recording as the schedule's automatic start (the main
    // window's StartRecording with bAuto TRUE and no tag): into path, or,
    // when path is empty, into a new file named by the File Append rule.
    // False when the start is not begun: another start waits on the user.
    virtual bool StartScheduledRecord(const CString& path) = 0;
    // Stops what runs (the main window's StopSession, not closing).
    virtual void StopSession() = 0;
    // The program's message box, Yes/No, caption "Veltrisco"; IDYES or IDNO.
    virtual int AskYesNo(const CString& text) = 0;
    // Marks the computer to be powered off when the user leaves the program.
    virtual void SetPowerOffAtExit() = 0;
    // The program's message box, OK, caption "Veltrisco".
    virtual void ShowMessage(const CString& text) = 0;
};

// The time the schedule runs on.
class IScheduleClock {
public:
    virtual ~IScheduleClock() = default;
    // The current time, seconds since 1970.
    virtual __int64 Now() = 0;
    // Milliseconds from an arbitrary start, wrapping at 2^32.
    virtual DWORD TickCount() = 0;
};

// The system's clock.
class CSystemScheduleClock : public IScheduleClock {
public:
    __int64 Now() override;
    DWORD TickCount() override;
};

class CScheduleEngine {
public:
    // How far ahead of the start the schedule starts preparing, seconds.
    static constexpr int kPrepareWindow = 720;
    // The idle check's period, milliseconds.
    static constexpr UINT kIdleCheckPeriodMs = 600000;

    CScheduleEngine(ScheduleSettings& settings, IScheduleHost& host, IScheduleClock& clock);

    // Advances the schedule's state; the argument has no effect.
    void CheckSchedule(BOOL bFromTick);
    // A start the main window does not begin (another start waits on the
    // user) leaves the schedule preparing: the next check starts it.
    void StartScheduledRecording();
    // Ends the scheduled recording.  Also called by the automation's stop
    // rules while the status is running.
    void StopScheduledRecording();
    // A recording was stopped by the user (Stop button, menu, hot key) or
    // for want of disk space: a running schedule no longer owns it.
    void OnRecordingStoppedByUser();

    // Takes over the values the schedule dialog returned with OK (EnableSched,
    // FileRule, FileSpecifyName, DateMode, DateWeekly, DateOnce, TimeStart,
    // TimeStop, TimeDuration, AutoShutdown, TimeStopMode of edited), asking
    // first when a running schedule would change.  False when the user kept
    // the old settings.
    bool ApplyEdit(const ScheduleSettings& edited);

    // The questions of the exit sequence: while preparing, whether to leave
    // and drop the coming start; while a recording runs (bRecording), whether
    // to stop it, worded for a scheduled one while the schedule runs.  Yes
    // ends the schedule's state; false when the user chose to stay.  With
    // bAsk false (the system asked the program to close) nothing is asked
    // and every answer is Yes.
    bool ConfirmExit(bool bRecording, bool bAsk = true);

    // Which of the main window's checks apply now.
    bool NeedsIdleCheck() const;
    bool NeedsTickCheck() const;

    // Whether the date of t is one the schedule runs on.
    bool DateMatches(__int64 t) const;
    // The length of a scheduled recording, seconds (a stop time at or before
    // the start means the next day).
    int ComputeDuration() const;

    ScheduleSettings& Settings() { return m_s; }

private:
    ScheduleSettings& m_s;
    IScheduleHost& m_host;
    IScheduleClock& m_clock;
};
