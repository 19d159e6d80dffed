#include "app/core/ScheduleEngine.h"

#include <ctime>

#include "platform/sync.h"

namespace {

constexpr int kDaySeconds = 86400;

bool SameDate(__int64 a, __int64 b) {
    LocalTimeParts pa, pb;
    SplitLocalTime(a, &pa);
    SplitLocalTime(b, &pb);
    return pa.year == pb.year && pa.month == pb.month && pa.day == pb.day;
}

bool SameTimeOfDay(__int64 a, __int64 b) {
    LocalTimeParts pa, pb;
    SplitLocalTime(a, &pa);
    SplitLocalTime(b, &pb);
    return pa.hour == pb.hour && pa.minute == pb.minute && pa.second == pb.second;
}

}  // namespace

__int64 CSystemScheduleClock::Now() { return static_cast<__int64>(std::time(nullptr)); }

DWORD CSystemScheduleClock::TickCount() { return GetTickCount(); }

CScheduleEngine::CScheduleEngine(ScheduleSettings& settings, IScheduleHost& host, IScheduleClock& clock)
    : m_s(settings), m_host(host), m_clock(clock) {}

bool CScheduleEngine::DateMatches(__int64 t) const {
    switch (m_s.m_nDateMode) {
    case SCHEDULE_ONCE:
        return SameDate(t, m_s.m_tDateOnce);
    case SCHEDULE_DAILY:
        return true;
    case SCHEDULE_WEEKLY: {
        LocalTimeParts p;
        if (!SplitLocalTime(t, &p)) return false;
        const int d = p.weekday;  // 1 Sunday .. 7 Saturday
        if (m_s.m_nDateWeekly == 0) return d >= 2 && d <= 6;
        if (m_s.m_nDateWeekly == 1) return d == 7 || d == 1;
        return m_s.m_nDateWeekly == d + 1;
    }
    default:
        return false;
    }
}

int CScheduleEngine::ComputeDuration() const {
    const int start = LocalSecondsOfDay(m_s.m_tTimeStart);
    int duration;
    if (m_s.m_nTimeStopMode != 0)
        duration = LocalSecondsOfDay(m_s.m_tTimeStop) - start;
    else
        duration = LocalSecondsOfDay(m_s.m_tTimeDuration);
    if (duration <= 0) duration += kDaySeconds;
    return duration < 0 ? 0 : duration;
}

void CScheduleEngine::CheckSchedule(BOOL /*bFromTick*/) {
    if (m_s.m_bScheduleBusy || !m_s.m_bEnableSched) return;
    const __int64 now = m_clock.Now();

    if (m_s.m_nRecSchedStatus == SCHEDULE_RUNNING) {
        if (!m_s.m_bStartedThisRun) {
            // A running status that no start of this run set (one stored by an
            // earlier run) owns no recording: it stops nothing.
            m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
        } else {
            // The stop applies whatever the day, so a recording that runs
            // past midnight into a day the schedule does not name still ends.
            const DWORD elapsed = (m_clock.TickCount() - m_s.m_dwSchedStartTick) / 1000;
            if (static_cast<DWORD>(m_s.m_nSchedDuration) < elapsed) StopScheduledRecording();
            return;
        }
    }

    const int start = LocalSecondsOfDay(m_s.m_tTimeStart);
    const int cur = LocalSecondsOfDay(now);
    if (start < 0 || cur < 0) return;
    int diff = start - cur;

    if (m_s.m_nRecSchedStatus == SCHEDULE_IDLE) {
        // A start time that has passed today is the next day's start, so a
        // start shortly after midnight is prepared for on the evening before
        // (the idle check runs only every ten minutes).
        if (diff <= 0) diff += kDaySeconds;
        if (diff <= kPrepareWindow && DateMatches(now + diff)) m_s.m_nRecSchedStatus = SCHEDULE_PREPARING;
        return;
    }

    if (m_s.m_nRecSchedStatus == SCHEDULE_PREPARING) {
        if (!DateMatches(now)) return;
        // Not yet; a start just after the coming midnight is still ahead.
        if (diff > 0 || diff <= -(kDaySeconds - kPrepareWindow)) return;
        m_s.m_nSchedDuration = ComputeDuration();
        m_s.m_dwSchedStartTick = m_clock.TickCount();
        StartScheduledRecording();
    }
}

void CScheduleEngine::StartScheduledRecording() {
    m_s.m_nRecSchedStatus = SCHEDULE_RUNNING;
    m_s.m_bStartedThisRun = TRUE;
    bool begun = true;
    if (m_s.m_nFileRule == SCHEDULE_FILE_APPEND_RULE)
        begun = m_host.StartScheduledRecord(CString());
    else if (m_s.m_nFileRule == SCHEDULE_FILE_SPECIFIED)
        begun = m_host.StartScheduledRecord(m_s.m_strFileSpecifyName);
    if (!begun) {
        m_s.m_nRecSchedStatus = SCHEDULE_PREPARING;
        m_s.m_bStartedThisRun = FALSE;
        return;
    }
    // The file the schedule file named was refused when it was read: said
    // once, after the start so that the box does not hold the recording up.
    if (!m_s.m_strRefusedFileMessage.IsEmpty()) {
        const CString text = m_s.m_strRefusedFileMessage;
        m_s.m_strRefusedFileMessage.Empty();
        m_host.ShowMessage(text);
    }
}

void CScheduleEngine::StopScheduledRecording() {
    const bool ours = m_s.m_nRecSchedStatus == SCHEDULE_RUNNING && m_s.m_bStartedThisRun;
    m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
    m_s.m_bStartedThisRun = FALSE;
    m_host.StopSession();
    // Only the end of a scheduled recording of this run marks the power-off.
    if (ours && m_s.m_bAutoShutdown) m_host.SetPowerOffAtExit();
}

void CScheduleEngine::OnRecordingStoppedByUser() {
    if (m_s.m_nRecSchedStatus == SCHEDULE_RUNNING) m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
    m_s.m_bStartedThisRun = FALSE;
}

bool CScheduleEngine::ApplyEdit(const ScheduleSettings& e) {
    m_s.m_bScheduleBusy = TRUE;
    const bool changed = e.m_nDateMode != m_s.m_nDateMode || e.m_nDateWeekly != m_s.m_nDateWeekly ||
                         e.m_nTimeStopMode != m_s.m_nTimeStopMode || !SameDate(e.m_tDateOnce, m_s.m_tDateOnce) ||
                         !SameTimeOfDay(e.m_tTimeStart, m_s.m_tTimeStart) ||
                         !SameTimeOfDay(e.m_tTimeStop, m_s.m_tTimeStop) ||
                         !SameTimeOfDay(e.m_tTimeDuration, m_s.m_tTimeDuration);

    if (m_s.m_nRecSchedStatus == SCHEDULE_PREPARING) {
        if (changed || !e.m_bEnableSched) m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
    } else if (m_s.m_nRecSchedStatus == SCHEDULE_RUNNING) {
        if (e.m_bAutoShutdown != m_s.m_bAutoShutdown || changed || e.m_bEnableSched != m_s.m_bEnableSched) {
            const CString text =
                CString(L"You have changed the recording schedule settings, now the recording schedule is doing.\r\n") +
                L"Do you want to stop the current schedule and using the new settings?";
            if (m_host.AskYesNo(text) != IDYES) {
                m_s.m_bScheduleBusy = FALSE;
                return false;
            }
            // The recording goes on, but the schedule no longer stops it.
            m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
            m_s.m_bStartedThisRun = FALSE;
        }
    }

    m_s.m_bEnableSched = e.m_bEnableSched;
    m_s.m_nFileRule = e.m_nFileRule;
    m_s.m_strFileSpecifyName = e.m_strFileSpecifyName;
    m_s.m_nDateMode = e.m_nDateMode;
    m_s.m_nDateWeekly = e.m_nDateWeekly;
    m_s.m_tDateOnce = e.m_tDateOnce;
    m_s.m_tTimeStart = e.m_tTimeStart;
    m_s.m_tTimeStop = e.m_tTimeStop;
    m_s.m_tTimeDuration = e.m_tTimeDuration;
    m_s.m_bAutoShutdown = e.m_bAutoShutdown;
    m_s.m_nTimeStopMode = e.m_nTimeStopMode;
    m_s.m_strRefusedFileMessage.Empty();  // the dialog's values replace the file's
    m_s.m_bScheduleBusy = FALSE;
    if (m_s.m_nRecSchedStatus == SCHEDULE_IDLE) CheckSchedule(FALSE);
    return true;
}

bool CScheduleEngine::ConfirmExit(bool bRecording, bool bAsk) {
    auto yes = [&](const CString& text) { return !bAsk || m_host.AskYesNo(text) == IDYES; };
    if (m_s.m_nRecSchedStatus == SCHEDULE_PREPARING) {
        const CString text =
            CString(L"The Recorder is preparing to do the recording schedule, if you exit the program,\r\n") +
            L" the recording schedule would be stoped. Do you want to exit?";
        if (!yes(text)) return false;
        m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
    }
    if (bRecording) {
        if (m_s.m_nRecSchedStatus == SCHEDULE_RUNNING) {
            if (!yes(L"The Recorder is doing the recording schedule, Do you want to stop recording and exit?"))
                return false;
            m_s.m_nRecSchedStatus = SCHEDULE_IDLE;
            m_s.m_bStartedThisRun = FALSE;
        } else if (!yes(L"The Recorder is recording, Do you want to stop recording and exit?")) {
            return false;
        }
    }
    return true;
}

bool CScheduleEngine::NeedsIdleCheck() const {
    return m_s.m_bEnableSched && m_s.m_nRecSchedStatus == SCHEDULE_IDLE;
}

bool CScheduleEngine::NeedsTickCheck() const {
    return m_s.m_bEnableSched &&
           (m_s.m_nRecSchedStatus == SCHEDULE_RUNNING || m_s.m_nRecSchedStatus == SCHEDULE_PREPARING);
}
