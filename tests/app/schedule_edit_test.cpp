// The schedule dialog's checks before it hands back its values: times that
// make no recording (a stop equal to the start; an earlier stop is the next
// day's), and a specified file (typed or chosen) that cannot be
// recorded into, are refused with a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/ScheduleEdit.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own temporary folder, named by the process id, holding a regular file
// "plain"; m_base is that folder as a wide string ending in "/", so a case's file name is simply
// appended to it.
class ScheduleEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vr_sched_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        // A file standing where a folder would have to be made.
        std::ofstream(m_dir / "plain") << "x";
        m_base = CString(Utf8ToWide(m_dir.string()).c_str()) + L"/";
    }
    void TearDown() override {
        // remove_all also takes away any folders MakeFolderOf made during the test.
        fs::remove_all(m_dir);
    }
    // Every time falls on one fixed day, so cases differ only in clock time; durations are written
    // the same way, so At(0, 30, 0) is thirty minutes and At(0, 0, 0) is none.
    static __int64 At(int h, int m, int s) { return MakeLocalTime(2026, 12, 13, h, m, s); }

    fs::path m_dir;
    CString m_base;
};

TEST_F(ScheduleEditTest, TimesAndFilesTable) {
    using E = ScheduleEditError;
    struct Case {
        const char* what;
        BOOL enabled;
        int stopMode;  // 1 stop at, 0 duration
        __int64 start, stop, duration;
        // In this table rule 2 needs a specified file and rule 1 does not, as the "append rule
        // needs no file" and "no file" rows show.
        int fileRule;
        std::wstring file;  // relative to the test folder unless it starts with '/' or is empty
        E expected;
    } cases[] = {
        {"a good once-schedule", 1, 0, At(10, 0, 0), 0, At(0, 30, 0), 2, L"a.mp3", E::None},
        {"stop after start", 1, 1, At(10, 0, 0), At(10, 0, 1), 0, 2, L"a.wav", E::None},
        {"stop equal to start", 1, 1, At(10, 0, 0), At(10, 0, 0), 0, 2, L"a.wav", E::StopEqualsStart},
        {"stop before start is on the next day", 1, 1, At(10, 0, 0), At(9, 59, 59), 0, 2, L"a.wav", E::None},
        {"overnight", 1, 1, At(23, 0, 0), At(1, 0, 0), 0, 2, L"a.wav", E::None},
        {"zero duration", 1, 0, At(10, 0, 0), 0, At(0, 0, 0), 2, L"a.wav", E::ZeroDuration},
        {"one-second duration", 1, 0, At(10, 0, 0), 0, At(0, 0, 1), 2, L"a.wav", E::None},
        {"a disabled schedule is not checked", 0, 0, At(10, 0, 0), 0, At(0, 0, 0), 2, L"", E::None},
        {"append rule needs no file", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 1, L"", E::None},
        {"no file", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"", E::NoFile},
        {"relative path", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"/rel", E::NotAbsolute},
        {"folder to be made", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"new/deeper/b.flac", E::None},
        {"folder under a file", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"plain/sub/b.ogg", E::FolderUnusable},
        {"a file standing where the folder should", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"plain/c.ape",
         E::FolderUnusable},
        {"unknown extension", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"a.txt", E::NameRefused},
        {"no main name", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L".mp3", E::NameRefused},
        {"a name the naming rule refuses", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"a|b.mp3", E::NameRefused},
        {"a folder climbing out", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"x/../a.mp3", E::NameRefused},
        {"upper-case extension", 1, 0, At(10, 0, 0), 0, At(0, 1, 0), 2, L"A.MP3", E::None},
    };
    // Each row fills a fresh ScheduleSettings, so no field carries over from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleSettings s;
        s.m_bEnableSched = c.enabled;
        s.m_nTimeStopMode = c.stopMode;
        s.m_tTimeStart = c.start;
        s.m_tTimeStop = c.stop;
        s.m_tTimeDuration = c.duration;
        s.m_nFileRule = c.fileRule;
        // "/rel" marks the one row whose name is a relative path not joined to m_base; an empty
        // file leaves the name unset.
        if (c.file == L"/rel")
            s.m_strFileSpecifyName = L"music/a.mp3";
        else if (!c.file.empty())
            s.m_strFileSpecifyName = m_base + c.file.c_str();
        // CheckScheduleEdit only inspects the settings: the "folder to be made" row passes, yet
        // that folder is not created, as the check after the loop confirms.
        const ScheduleEditCheck got = CheckScheduleEdit(s);
        // The enum is compared as int so a mismatch prints as a number, and the returned message
        // is printed to show which check refused.
        EXPECT_EQ(static_cast<int>(got.error), static_cast<int>(c.expected)) << PathToUtf8(got.message);
        // A message comes back exactly when there is an error, never alongside None.
        EXPECT_EQ(got.message.IsEmpty(), c.expected == E::None);
    }
    // Checking makes nothing.
    EXPECT_FALSE(fs::exists(m_dir / "new"));
}

// MakeFolderOf makes every missing folder above the file, succeeds again when they already exist,
// and fails where a regular file stands in the way.
TEST_F(ScheduleEditTest, MakeFolderOfMakesTheMissingFolders) {
    EXPECT_TRUE(MakeFolderOf(m_base + L"one/two/x.mp3"));
    EXPECT_TRUE(fs::is_directory(m_dir / "one" / "two"));
    EXPECT_TRUE(MakeFolderOf(m_base + L"one/two/x.mp3"));
    EXPECT_FALSE(MakeFolderOf(m_base + L"plain/no/x.mp3"));
}

}  // namespace
