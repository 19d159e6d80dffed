// The schedule engine over a clock the tests set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/core/ScheduleEngine.h"
#include "settings_files.h"

namespace {

// 12 December 2026 is a Saturday.
__int64 At(int day, int h, int m, int s, int month = 12) { return MakeLocalTime(2026, month, day, h, m, s); }

struct FakeClock : IScheduleClock {
    __int64 now = 0;
    DWORD tick = 0;
    __int64 Now() override { return now; }
    DWORD TickCount() override { return tick; }
};

struct FakeHost : IScheduleHost {
    std::vector<CString> started;
    int stops = 0;
    int powerOff = 0;
    std::vector<CString> asked;
    int answer = IDYES;
    bool refuse = false;  // another start waits on the user
    int refused = 0;
    bool StartScheduledRecord(const CString& path) override {
        if (refuse) {
            ++refused;
            return false;
        }
        started.push_back(path);
        return true;
    }
    void StopSession() override { ++stops; }
    int AskYesNo(const CString& text) override {
        asked.push_back(text);
        return answer;
    }
    void SetPowerOffAtExit() override { ++powerOff; }
    std::vector<CString> told;
    void ShowMessage(const CString& text) override {
        // Said after the start, so that the box does not hold it up.
        EXPECT_FALSE(started.empty());
        told.push_back(text);
    }
};

class ScheduleEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        s.Reset(At(12, 8, 0, 0), L"/music/");
        s.m_bEnableSched = TRUE;
        s.m_nDateMode = SCHEDULE_DAILY;
        s.m_tTimeStart = At(1, 10, 0, 0);
    }
    // Sets the clock to t and runs one check; the tick follows the clock.
    void CheckAt(__int64 t) {
        clock.tick = static_cast<DWORD>((t - At(12, 0, 0, 0)) * 1000);
        clock.now = t;
        engine.CheckSchedule(TRUE);
    }

    ScheduleSettings s;
    FakeClock clock;
    FakeHost host;
    CScheduleEngine engine{s, host, clock};
};

TEST_F(ScheduleEngineTest, DailyPreparesTwelveMinutesAheadStartsAndStopsAfterTheDuration) {
    CheckAt(At(12, 9, 47, 59));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    CheckAt(At(12, 9, 48, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    EXPECT_TRUE(engine.NeedsTickCheck());
    CheckAt(At(12, 9, 59, 59));
    EXPECT_TRUE(host.started.empty());
    CheckAt(At(12, 10, 0, 0));
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], CString(L"/music/VTRec_Sched_Default.mp3"));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    EXPECT_EQ(s.m_nSchedDuration, 3600);

    // Stops once the elapsed whole seconds exceed the duration.
    CheckAt(At(12, 11, 0, 0));
    EXPECT_EQ(host.stops, 0);
    CheckAt(At(12, 11, 0, 1));
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    EXPECT_EQ(host.powerOff, 0);  // AutoShutdown off
}

// A start not begun (the user's own start waits on its question) leaves
// the schedule preparing; the next check, a heartbeat later, starts it.
TEST_F(ScheduleEngineTest, AStartNotBegunIsMadeAtTheNextCheck) {
    s.m_strRefusedFileMessage = L"refused";
    CheckAt(At(12, 9, 48, 0));
    host.refuse = true;
    CheckAt(At(12, 10, 0, 0));
    EXPECT_EQ(host.refused, 1);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    EXPECT_FALSE(s.m_bStartedThisRun);
    EXPECT_TRUE(engine.NeedsTickCheck());
    EXPECT_TRUE(host.told.empty());
    host.refuse = false;
    CheckAt(At(12, 10, 0, 1));
    EXPECT_EQ(host.started.size(), 1u);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    EXPECT_EQ(host.told, std::vector<CString>{L"refused"});
}

TEST_F(ScheduleEngineTest, StartAlreadyPassedTodayWaitsForTheNextDay) {
    CheckAt(At(12, 10, 0, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    CheckAt(At(12, 10, 30, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    CheckAt(At(13, 9, 50, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
}

TEST_F(ScheduleEngineTest, NothingWhileDisabledOrBusy) {
    s.m_bScheduleBusy = TRUE;
    CheckAt(At(12, 9, 55, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    s.m_bScheduleBusy = FALSE;
    s.m_bEnableSched = FALSE;
    CheckAt(At(12, 9, 55, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    EXPECT_FALSE(engine.NeedsIdleCheck());
}

// The ten-minute idle check can fall at 23:58 and then at 00:08; a start at
// 00:05 must be prepared for at 23:58 and started at 00:05, not at once.
TEST_F(ScheduleEngineTest, StartJustAfterMidnightIsNotMissed) {
    s.m_tTimeStart = At(1, 0, 5, 0);
    CheckAt(At(12, 23, 58, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    CheckAt(At(12, 23, 59, 59));
    CheckAt(At(13, 0, 4, 59));
    EXPECT_TRUE(host.started.empty());
    CheckAt(At(13, 0, 5, 0));
    EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(ScheduleEngineTest, StartAtMidnightRuns) {
    s.m_tTimeStart = At(1, 0, 0, 0);
    CheckAt(At(12, 23, 50, 0));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    CheckAt(At(12, 23, 59, 59));
    EXPECT_TRUE(host.started.empty());
    CheckAt(At(13, 0, 0, 0));
    EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(ScheduleEngineTest, MidnightCrossingTestsTheDateOfTheStart) {
    struct Case {
        int mode, weekly;
        __int64 once;
        int checkDay;  // the check runs at 23:58 on that day, the start is 00:05 the day after
        bool prepares;
    };
    const Case cases[] = {
        {SCHEDULE_ONCE, 0, At(13, 0, 0, 0), 12, true},   // once on the next day
        {SCHEDULE_ONCE, 0, At(12, 0, 0, 0), 12, false},  // once on the day of the check
        {SCHEDULE_WEEKLY, 0, 0, 18, false},              // Friday evening, Saturday start: not a weekday
        {SCHEDULE_WEEKLY, 0, 0, 13, true},               // Sunday evening, Monday start
        {SCHEDULE_WEEKLY, 1, 0, 18, true},               // weekend, Saturday start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkDay);
        s.m_nRecSchedStatus = SCHEDULE_IDLE;
        s.m_nDateMode = c.mode;
        s.m_nDateWeekly = c.weekly;
        s.m_tDateOnce = c.once;
        s.m_tTimeStart = At(1, 0, 5, 0);
        CheckAt(At(c.checkDay, 23, 58, 0));
        EXPECT_EQ(s.m_nRecSchedStatus == SCHEDULE_PREPARING, c.prepares);
    }
}

TEST_F(ScheduleEngineTest, DateModes) {
    struct Case {
        int mode, weekly, day;
        bool matches;
    };
    // 13 December 2026 is a Sunday, 14 a Monday, 18 a Friday, 19 a Saturday.
    const Case cases[] = {
        {SCHEDULE_DAILY, 0, 13, true},   {SCHEDULE_WEEKLY, 0, 14, true}, {SCHEDULE_WEEKLY, 0, 18, true},
        {SCHEDULE_WEEKLY, 0, 19, false}, {SCHEDULE_WEEKLY, 0, 13, false}, {SCHEDULE_WEEKLY, 1, 19, true},
        {SCHEDULE_WEEKLY, 1, 13, true},  {SCHEDULE_WEEKLY, 1, 14, false}, {SCHEDULE_WEEKLY, 2, 13, true},
        {SCHEDULE_WEEKLY, 2, 14, false}, {SCHEDULE_WEEKLY, 3, 14, true},  {SCHEDULE_WEEKLY, 8, 19, true},
        {SCHEDULE_WEEKLY, 8, 18, false}, {SCHEDULE_ONCE, 0, 12, true},    {SCHEDULE_ONCE, 0, 13, false},
        {4, 0, 12, false},
    };
    s.m_tDateOnce = At(12, 17, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " weekly " << c.weekly << " day " << c.day);
        s.m_nDateMode = c.mode;
        s.m_nDateWeekly = c.weekly;
        EXPECT_EQ(engine.DateMatches(At(c.day, 12, 0, 0)), c.matches);
        // and the engine acts on it: idle becomes preparing only on a matching day
        s.m_nRecSchedStatus = SCHEDULE_IDLE;
        CheckAt(At(c.day, 9, 55, 0));
        EXPECT_EQ(s.m_nRecSchedStatus == SCHEDULE_PREPARING, c.matches);
    }
}

TEST_F(ScheduleEngineTest, DurationByStopTimeOrLength) {
    struct Case {
        int stopMode;
        __int64 start, stop, length;
        int expected;
    };
    const Case cases[] = {
        {1, At(1, 23, 0, 0), At(1, 1, 0, 0), 0, 7200},     // stop time on the next day
        {1, At(1, 10, 0, 0), At(1, 10, 30, 0), 0, 1800},
        {1, At(1, 10, 0, 0), At(1, 10, 0, 0), 0, 86400},    // same time: a whole day
        {0, At(1, 10, 0, 0), 0, At(5, 0, 0, 0), 86400},     // zero length: a whole day
        {0, At(1, 10, 0, 0), 0, At(5, 1, 30, 15), 5415},
    };
    for (const Case& c : cases) {
        s.m_nTimeStopMode = c.stopMode;
        s.m_tTimeStart = c.start;
        s.m_tTimeStop = c.stop;
        s.m_tTimeDuration = c.length;
        EXPECT_EQ(engine.ComputeDuration(), c.expected);
    }
}

TEST_F(ScheduleEngineTest, StopTimeAcrossMidnightStopsOnTheNextDayWhateverItsDate) {
    s.m_nDateMode = SCHEDULE_ONCE;
    s.m_tDateOnce = At(12, 0, 0, 0);
    s.m_tTimeStart = At(1, 23, 0, 0);
    s.m_nTimeStopMode = 1;
    s.m_tTimeStop = At(1, 1, 0, 0);
    CheckAt(At(12, 22, 50, 0));
    CheckAt(At(12, 23, 0, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    CheckAt(At(13, 1, 0, 0));
    EXPECT_EQ(host.stops, 0);
    CheckAt(At(13, 1, 0, 1));  // the 13th is not the once date; the stop applies all the same
    EXPECT_EQ(host.stops, 1);
}

TEST_F(ScheduleEngineTest, FileRules) {
    s.m_nFileRule = SCHEDULE_FILE_APPEND_RULE;
    engine.StartScheduledRecording();
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_TRUE(host.started[0].IsEmpty());
    s.m_nFileRule = 3;
    engine.StartScheduledRecording();
    EXPECT_EQ(host.started.size(), 1u);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    EXPECT_TRUE(host.told.empty());
}

// A file the schedule file named was refused when read: the first start
// records by the File Append rule and says why, once; an edit in the dialog
// drops the pending word.
TEST_F(ScheduleEngineTest, ARefusedFileIsSaidAtTheFirstStartOnly) {
    s.m_nFileRule = SCHEDULE_FILE_APPEND_RULE;
    s.m_strRefusedFileMessage = L"refused";
    engine.StartScheduledRecording();
    engine.StartScheduledRecording();
    EXPECT_EQ(host.started, (std::vector<CString>{L"", L""}));
    EXPECT_EQ(host.told, std::vector<CString>{L"refused"});

    s.m_strRefusedFileMessage = L"refused again";
    ScheduleSettings edited = s;
    s.m_nRecSchedStatus = SCHEDULE_IDLE;
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_TRUE(s.m_strRefusedFileMessage.IsEmpty());
}

TEST_F(ScheduleEngineTest, PowerOffArmedOnlyByThisRunsScheduledRecording) {
    s.m_bAutoShutdown = TRUE;

    // A running status stored by an earlier run stops nothing and arms nothing.
    s.m_nRecSchedStatus = SCHEDULE_RUNNING;
    CheckAt(At(12, 20, 0, 0));
    EXPECT_EQ(host.stops, 0);
    EXPECT_EQ(host.powerOff, 0);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);

    // The automation's stop rule with such a status stops but arms nothing.
    s.m_nRecSchedStatus = SCHEDULE_RUNNING;
    engine.StopScheduledRecording();
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.powerOff, 0);

    // A manual stop of this run's scheduled recording ends the schedule's hold on it.
    CheckAt(At(12, 9, 50, 0));
    CheckAt(At(12, 10, 0, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    engine.OnRecordingStoppedByUser();
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    CheckAt(At(12, 11, 0, 1));
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.powerOff, 0);

    // This run's scheduled recording, ended by the schedule, arms it.
    CheckAt(At(13, 9, 50, 0));
    CheckAt(At(13, 10, 0, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    CheckAt(At(13, 11, 0, 1));
    EXPECT_EQ(host.stops, 2);
    EXPECT_EQ(host.powerOff, 1);
}

TEST_F(ScheduleEngineTest, EditWhileRunningAsksAndNoKeepsTheOldSettings) {
    CheckAt(At(12, 9, 50, 0));
    CheckAt(At(12, 10, 0, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);

    ScheduleSettings edited = s;
    edited.m_tTimeStart = At(1, 11, 0, 0);
    host.answer = IDNO;
    EXPECT_FALSE(engine.ApplyEdit(edited));
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0], CString(L"You have changed the recording schedule settings, now the recording schedule is "
                                     L"doing.\r\nDo you want to stop the current schedule and using the new settings?"));
    EXPECT_EQ(LocalSecondsOfDay(s.m_tTimeStart), 36000);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    EXPECT_FALSE(s.m_bScheduleBusy);

    host.answer = IDYES;
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_EQ(LocalSecondsOfDay(s.m_tTimeStart), 39600);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    CheckAt(At(12, 11, 0, 1));  // the recording goes on; the schedule no longer stops it
    EXPECT_EQ(host.stops, 0);

    // A change of the file only is taken without a question.
    CheckAt(At(13, 10, 50, 0));
    CheckAt(At(13, 11, 0, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
    edited = s;
    edited.m_strFileSpecifyName = L"/music/other.mp3";
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_RUNNING);
}

TEST_F(ScheduleEngineTest, EditWhilePreparing) {
    CheckAt(At(12, 9, 50, 0));
    ASSERT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    ScheduleSettings edited = s;
    edited.m_nFileRule = SCHEDULE_FILE_APPEND_RULE;
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);

    edited.m_tTimeStart = At(1, 15, 0, 0);  // now far ahead: back to idle, checked at once
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);

    edited.m_tTimeStart = At(1, 10, 0, 0);  // within the window again: the check after the edit prepares
    EXPECT_TRUE(engine.ApplyEdit(edited));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    EXPECT_TRUE(host.asked.empty());
}

TEST_F(ScheduleEngineTest, ExitQuestions) {
    // Preparing: No stays, Yes drops the coming start.
    CheckAt(At(12, 9, 50, 0));
    host.answer = IDNO;
    EXPECT_FALSE(engine.ConfirmExit(false));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_PREPARING);
    host.answer = IDYES;
    EXPECT_TRUE(engine.ConfirmExit(false));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[0], CString(L"The Recorder is preparing to do the recording schedule, if you exit the "
                                     L"program,\r\n the recording schedule would be stoped. Do you want to exit?"));

    // Recording under the schedule, then without it; idle asks nothing.
    CheckAt(At(13, 9, 50, 0));
    CheckAt(At(13, 10, 0, 0));
    EXPECT_TRUE(engine.ConfirmExit(true));
    EXPECT_EQ(host.asked.back(),
              CString(L"The Recorder is doing the recording schedule, Do you want to stop recording and exit?"));
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
    host.answer = IDNO;
    EXPECT_FALSE(engine.ConfirmExit(true));
    EXPECT_EQ(host.asked.back(), CString(L"The Recorder is recording, Do you want to stop recording and exit?"));
    const size_t asked = host.asked.size();
    EXPECT_TRUE(engine.ConfirmExit(false));
    EXPECT_EQ(host.asked.size(), asked);
}

}  // namespace
