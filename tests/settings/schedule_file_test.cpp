// The schedule file: defaults, writing, reading back, incomplete groups.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/core/IniFile.h"
#include "app/core/ScheduleFile.h"
#include "settings_files.h"

namespace {

// Each test gets its own temporary folder holding the schedule file. It also gets a fixed moment
// and defaults built from that moment and the folder "/music/". The tests compare what Load leaves
// against these defaults.
class ScheduleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        // Pinning the zone to UTC gives MakeLocalTime and LocalSecondsOfDay the same results on
        // every machine. tzset makes the C library reread TZ after setenv.
        setenv("TZ", "UTC", 1);
        tzset();
        // Runs after the zone is fixed, so defaults that depend on now, such as the start time
        // checked in the first test, are built in UTC.
        defaults.Reset(now, L"/music/");
    }
    // Yields "<missing>" for an absent key, so a key that was never written shows as a readable
    // mismatch rather than comparing equal to an empty string.
    std::wstring Value(const wchar_t* key) {
        std::wstring v;
        return ini::ReadValue(file, L"Schedule", key, &v) ? v : L"<missing>";
    }
    // Writes through the ini layer and not through CScheduleFile::Save, so a test can store values
    // Save never produces: empty, partial or out of range.
    void Write(const wchar_t* key, const std::wstring& value) {
        ASSERT_TRUE(ini::WriteValue(file, L"Schedule", key, &value));
    }

    TempFolder dir;
    // Members initialise in declaration order, so dir exists before its path is used here.
    CString file = dir.File(CScheduleFile::kFileName);
    const __int64 now = MakeLocalTime(2026, 12, 12, 15, 4, 5);
    ScheduleSettings defaults;
};

// Load on a path that does not exist leaves every field as given.
TEST_F(ScheduleFileTest, WithoutTheFileTheDefaultsStand) {
    ScheduleSettings s = defaults;
    CScheduleFile::Load(file, s);
    EXPECT_FALSE(s.m_bEnableSched);
    EXPECT_EQ(s.m_nFileRule, SCHEDULE_FILE_SPECIFIED);
    EXPECT_EQ(s.m_strFileSpecifyName, CString(L"/music/VTRec_Sched_Default.mp3"));
    EXPECT_EQ(s.m_nDateMode, SCHEDULE_ONCE);
    // The duration is kept as a time whose clock part is the length: 01:00:00 gives 3600 seconds.
    EXPECT_EQ(LocalSecondsOfDay(s.m_tTimeDuration), 3600);
    EXPECT_EQ(s.m_tTimeStart, now);
}

TEST_F(ScheduleFileTest, WritesEveryKeyInOrderAndReadsItBack) {
    ScheduleSettings s = defaults;
    // Flags are stored as 0 or 1. Here 5, the stop mode 9 and -1 all come back as "1".
    s.m_bEnableSched = 5;
    s.m_nRecSchedStatus = SCHEDULE_PREPARING;
    s.m_nFileRule = SCHEDULE_FILE_APPEND_RULE;
    s.m_strFileSpecifyName = L"/home/someone/Music/Night \u00d6.mp3";
    s.m_nDateMode = SCHEDULE_WEEKLY;
    s.m_nDateWeekly = 6;
    // Only year, month and day are stored for this date, so the 18:00 is dropped on the way.
    s.m_tDateOnce = MakeLocalTime(2027, 2, 28, 18, 0, 0);
    s.m_tTimeStart = MakeLocalTime(2026, 12, 12, 7, 30, 0);
    s.m_nTimeStopMode = 9;
    s.m_tTimeStop = MakeLocalTime(2026, 12, 12, 23, 59, 59);
    s.m_tTimeDuration = MakeLocalTime(2026, 12, 12, 0, 45, 10);
    s.m_bAutoShutdown = -1;
    CScheduleFile::Save(file, s);

    const std::vector<std::wstring> keys = {
        L"EnableSched",       L"RecSchedStatus",   L"FileRule",           L"FileSpecifyName",
        L"DateMode",          L"DateWeekly",       L"DateOnceYear",       L"DateOnceMonth",
        L"DateOnceDay",       L"TimeStartHour",    L"TimeStartMinute",    L"TimeStartSecond",
        L"TimeStopMode",      L"TimeStopHour",     L"TimeStopMinute",     L"TimeStopSecond",
        L"TimeDurationHour",  L"TimeDurationMinute", L"TimeDurationSecond", L"AutoShutdown"};
    // ReadKeys gives the keys in file order, so this checks their order as well as their presence.
    EXPECT_EQ(ini::ReadKeys(file, L"Schedule"), keys);
    // Runs parallel to keys. The expected "1" for the stop mode matches the 1 that Load gives
    // back.
    const std::wstring values[] = {L"1", L"2",  L"1",  L"/home/someone/Music/Night \u00d6.mp3",
                                   L"3", L"6",  L"2027", L"2", L"28", L"7", L"30", L"0",
                                   L"1", L"23", L"59", L"59", L"0", L"45", L"10", L"1"};
    // Streaming i names the index of the key whose value differs.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Value(keys[i].c_str()), values[i]) << i;

    ScheduleSettings r = defaults;
    CScheduleFile::Load(file, r);
    EXPECT_EQ(r.m_bEnableSched, 1);
    EXPECT_EQ(r.m_nRecSchedStatus, SCHEDULE_PREPARING);
    EXPECT_EQ(r.m_nFileRule, SCHEDULE_FILE_APPEND_RULE);
    EXPECT_EQ(r.m_strFileSpecifyName, s.m_strFileSpecifyName);
    EXPECT_EQ(r.m_nDateMode, SCHEDULE_WEEKLY);
    EXPECT_EQ(r.m_nDateWeekly, 6);
    // The stored date comes back at midnight.
    EXPECT_EQ(r.m_tDateOnce, MakeLocalTime(2027, 2, 28, 0, 0, 0));
    EXPECT_EQ(r.m_tTimeStart, MakeLocalTime(2000, 1, 1, 7, 30, 0));
    EXPECT_EQ(r.m_nTimeStopMode, 1);
    EXPECT_EQ(r.m_tTimeStop, MakeLocalTime(2000, 1, 1, 23, 59, 59));
    EXPECT_EQ(r.m_tTimeDuration, MakeLocalTime(2000, 1, 1, 0, 45, 10));
    EXPECT_EQ(r.m_bAutoShutdown, 1);
}

// Load takes each hour/minute/second and year/month/day group as one unit. An empty, partial or
// out-of-range group leaves its field untouched, while a whole key such as EnableSched still
// applies.
TEST_F(ScheduleFileTest, EmptyIncompleteOrOutOfBoundsGroupsKeepTheirFields) {
    Write(L"EnableSched", L"1");
    Write(L"TimeStopHour", L"");           // empty hour: the group is skipped
    Write(L"TimeStopMinute", L"10");
    Write(L"TimeStartHour", L"8");          // minute and second missing
    Write(L"TimeDurationHour", L"24");      // out of bounds
    Write(L"TimeDurationMinute", L"0");
    Write(L"TimeDurationSecond", L"0");
    Write(L"DateOnceYear", L"2027");        // month 13
    Write(L"DateOnceMonth", L"13");
    Write(L"DateOnceDay", L"1");
    ScheduleSettings s = defaults;
    CScheduleFile::Load(file, s);
    EXPECT_TRUE(s.m_bEnableSched);
    // Stays at the default even though TimeStopMinute holds a valid 10, because its hour is empty.
    EXPECT_EQ(s.m_tTimeStop, defaults.m_tTimeStop);
    EXPECT_EQ(s.m_tTimeStart, defaults.m_tTimeStart);
    EXPECT_EQ(s.m_tTimeDuration, defaults.m_tTimeDuration);
    EXPECT_EQ(s.m_tDateOnce, defaults.m_tDateOnce);
}

// The file a schedule records into gets the schedule dialog's checks when
// it is read: a refused one is taken as unset, the File Append rule takes
// over, and the reason waits for the first start.
TEST_F(ScheduleFileTest, SpecifiedFilesGetTheDialogsChecks) {
    // Folder ends in '/', so appending a name gives a path inside the temporary folder.
    const std::string folder = WideToUtf8(dir.Folder().c_str());
    ASSERT_EQ(mkfifo((folder + "pipe.mp3").c_str(), 0600), 0);
    std::filesystem::create_directories(folder + "folder.wav");
    { std::ofstream(folder + "take.mp3") << "earlier take"; }
    // Each case's name is stored under rule "2". kept tells whether Load accepts the name or falls
    // back.
    const struct {
        std::wstring name;
        bool kept;
    } cases[] = {
        {dir.File(L"take.mp3"), true},         // an existing regular file: overwritten when it fires
        {dir.File(L"new \u00d6.ogg"), true},  // a new name
        {dir.File(L"pipe.mp3"), false},        // would hold the start up in open()
        {dir.File(L"folder.wav"), false},
        {L"/dev/null", false},
        {L"take.mp3", false},                  // relative
        {dir.File(L"../climb/take.mp3"), false},
        {dir.File(L"take.txt"), false},        // no format of the recorder
        {L"", false},                          // no name: the default folder alone is no file
    };
    // Every pass overwrites the same two keys in the one file, so no case inherits an earlier
    // case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        Write(L"FileRule", L"2");
        Write(L"FileSpecifyName", c.name);
        ScheduleSettings s = defaults;
        s.m_strFileSpecifyName = dir.Folder();  // the default: the music folder
        CScheduleFile::Load(file, s);
        if (c.kept) {
            EXPECT_EQ(s.m_nFileRule, SCHEDULE_FILE_SPECIFIED);
            EXPECT_EQ(s.m_strFileSpecifyName, CString(c.name));
            EXPECT_TRUE(s.m_strRefusedFileMessage.IsEmpty());
        } else {
            EXPECT_EQ(s.m_nFileRule, SCHEDULE_FILE_APPEND_RULE);
            EXPECT_EQ(s.m_strFileSpecifyName, dir.Folder());
            // Matched by substring. The full message is printed on failure.
            EXPECT_NE(s.m_strRefusedFileMessage.Find(L"File Append rule"), -1) << WideToUtf8(s.m_strRefusedFileMessage);
        }
    }
    // Under the File Append rule the name is not used: it is read as stored.
    Write(L"FileRule", L"1");
    // This relative name is refused under rule 2, and here it stays as stored.
    Write(L"FileSpecifyName", L"take.mp3");
    ScheduleSettings s = defaults;
    CScheduleFile::Load(file, s);
    EXPECT_EQ(s.m_strFileSpecifyName, CString(L"take.mp3"));
    EXPECT_TRUE(s.m_strRefusedFileMessage.IsEmpty());
    // After all those loads the pipe is still a FIFO, so checking it did not replace it.
    EXPECT_EQ(std::filesystem::status(folder + "pipe.mp3").type(), std::filesystem::file_type::fifo);
}

// A stored status of 1 is not carried over: Load gives SCHEDULE_IDLE.
TEST_F(ScheduleFileTest, StoredRunningStatusIsReadAsIdle) {
    Write(L"RecSchedStatus", L"1");
    ScheduleSettings s = defaults;
    CScheduleFile::Load(file, s);
    EXPECT_EQ(s.m_nRecSchedStatus, SCHEDULE_IDLE);
}

}  // namespace
