// SIGTERM while a modal window of the program is open, whichever it is and
// however it was reached (a button, the menu, a hot key, the schedule's
// timer, a posted message): the program ends within two seconds as its
// close does, the take that ran is finished and the settings are saved.
// One process per row: the program runs in a child of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/RecOptionPanel.h"
#include "e2e_app.h"
#include "program_child.h"

namespace {

namespace fs = std::filesystem;
using e2e::child::Step;

enum class Setup {
    RecordFails,        // File Append on, its folder is a file: Record says "Recording failed!"
    RecordAsksForFile,  // File Append off: Record asks for the file
    Recording,          // a take runs (hot key) before the road is taken
};

struct Row {
    const char* name;
    Setup setup;
    // The road to the window, from the main window ready (and recording).
    std::function<std::vector<Step>()> road;
    // The window shows.
    std::function<bool()> open;
    // The user closes the window before the signal comes.
    bool closedFirst = false;
    // A scheduled start a few seconds after the program's start.
    bool scheduled = false;
};

CVeltriscoRecorderDlg& Main() { return *e2e::child::Main(); }

std::vector<Step> Click(UINT id) {
    return {{"the main window's control " + std::to_string(id), e2e::child::MainReady,
             [id] { e2e::child::ClickControl(Main(), id); }}};
}

std::vector<Step> HotKeyRecord() {
    return {{"the hot key", e2e::child::MainReady, [] { e2e::child::PressHotKey(XK_r); }}};
}

bool SystemBox() { return e2e::child::Shown("", GTK_TYPE_MESSAGE_DIALOG) != nullptr; }
bool FileChooser() { return e2e::child::Shown("New/Open File", GTK_TYPE_FILE_CHOOSER_DIALOG) != nullptr; }

const Row kRows[] = {
    {"HotKeyRecordingFailedBox", Setup::RecordFails, HotKeyRecord, SystemBox},
    {"ButtonRecordingFailedBox", Setup::RecordFails, [] { return Click(IDC_RECORD); }, SystemBox},
    {"MenuRecordingFailedBox", Setup::RecordFails,
     [] { return e2e::child::MenuItemSteps("Record/Play", "Record"); }, SystemBox},
    {"TimerRecordingFailedBox", Setup::RecordFails, [] { return std::vector<Step>{}; }, SystemBox, false, true},
    {"PostedMessageFileChooser", Setup::RecordAsksForFile,
     [] {
         // As the file list's double click posts it.
         return std::vector<Step>{{"the posted Record", e2e::child::MainReady, [] {
                                       Main().PostMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
                                   }}};
     },
     FileChooser},
    {"HotKeyFileChooser", Setup::RecordAsksForFile, HotKeyRecord, FileChooser},
    {"ButtonFileChooserCancelledBeforeTheSignal", Setup::RecordAsksForFile, [] { return Click(IDC_RECORD); },
     FileChooser, true},
    {"ButtonWizardWithItsChooserAbove", Setup::RecordAsksForFile,
     [] {
         std::vector<Step> steps = Click(IDC_RECWIZARD);
         for (const char* button : {"Next >", "..."})
             for (Step& s : e2e::child::ButtonSteps("Record Wizard", button)) steps.push_back(std::move(s));
         return steps;
     },
     [] { return e2e::child::Shown("", GTK_TYPE_FILE_CHOOSER_DIALOG) != nullptr; }},
    {"MenuAboutBoxWhileRecording", Setup::Recording,
     [] { return e2e::child::MenuItemSteps("Help", "About Veltrisco Recorder"); },
     [] { return e2e::child::Shown("About Veltrisco Recorder") != nullptr; }},
    {"ButtonToolsMenuWhileRecording", Setup::Recording, [] { return Click(IDC_TOOLS); },
     [] { return uitest::FindVisibleMenu() != nullptr; }},
    {"ButtonFolderChooserOfAnOptionPage", Setup::RecordFails,
     [] {
         std::vector<Step> steps = Click(IDC_RECOPTION);
         steps.push_back({"the Record Option panel",
                          [] { return Main().RecOptionPanel() && Main().RecOptionPanel()->IsVisible(); },
                          [] { Main().RecOptionPanel()->Frame().ShowPage(9); }});  // File Append
         for (Step& s : e2e::child::ButtonSteps("", "...")) steps.push_back(std::move(s));
         return steps;
     },
     [] { return e2e::child::Shown("Please select a destination folder", GTK_TYPE_FILE_CHOOSER_DIALOG) != nullptr; }},
};

void WriteSettings(const e2e::child::Folders& f, const Row& row) {
    const std::string notAFolder = f.music + "not-a-folder";
    std::ofstream(notAFolder) << "a file";
    {
        std::ofstream ini(f.settings + "config.ini", std::ios::trunc);
        ini << "[AutoSilentDetector]\nSensitivity=421\n"
            << "[AutoFileAppend]\nEnableFileAppend=" << (row.setup == Setup::RecordAsksForFile ? 0 : 1)
            << "\nFileType=4\nLocation=" << (row.setup == Setup::RecordFails ? notAFolder : f.music) << "\n"
            << "[RecordSource]\nMixerControlIdx=1\n[Advance]\nEnablePreRec=0\n";
    }
    if (!row.scheduled) return;
    // Once, a few seconds from now, into a file the program refuses.
    const time_t at = time(nullptr) + 4;
    tm local{};
    localtime_r(&at, &local);
    std::ofstream ini(f.settings + "VODuvOdivu.ini", std::ios::trunc);
    ini << "[Schedule]\nEnableSched=1\nRecSchedStatus=0\nFileRule=2\nFileSpecifyName=" << notAFolder
        << "/take.wav\nDateMode=2\nDateWeekly=0\nTimeStartHour=" << local.tm_hour
        << "\nTimeStartMinute=" << local.tm_min << "\nTimeStartSecond=" << local.tm_sec
        << "\nTimeStopMode=0\nTimeDurationHour=1\nTimeDurationMinute=0\nTimeDurationSecond=0\nAutoShutdown=0\n";
}

std::vector<Step> Script(const Row& row) {
    std::vector<Step> steps;
    if (row.setup == Setup::Recording) {
        steps.push_back({"the main window", e2e::child::MainReady, [] { e2e::child::PressHotKey(XK_r); }});
        // Sound in the take: the loopback hears the tone once the sink plays it.
        steps.push_back({"sound in the take", [] {
                             return Main().Engine().GetState() == MEDIA_RECORD && Main().Engine().GetFileSize() > 8192;
                         }, nullptr});
    }
    for (Step& s : row.road()) steps.push_back(std::move(s));
    if (row.closedFirst) {
        steps.push_back({"the window open", row.open, nullptr});
        for (Step& s : e2e::child::ButtonSteps("New/Open File", "Cancel")) steps.push_back(std::move(s));
        // The loop runs on after it: the signal comes a few ticks later.
        auto closed = std::make_shared<gint64>(0);
        steps.push_back({"the window closed by the user", [open = row.open, closed] {
                             if (open()) return false;
                             if (!*closed) *closed = g_get_monotonic_time();
                             return g_get_monotonic_time() - *closed > 600 * 1000;
                         },
                         [] { e2e::child::Report("ready"); }});
    } else {
        steps.push_back({"the window open", row.open, [] { e2e::child::Report("ready"); }});
    }
    return steps;
}

// A failing row prints its name.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class CloseSignal : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(CloseSignal, EndsTheProgramWithinTwoSecondsWithTheTakeFinishedAndTheSettingsSaved) {
    const Row& row = GetParam();
    const e2e::child::Folders f = e2e::child::FreshFolders(row.name);
    WriteSettings(f, row);
    std::unique_ptr<e2e::Tone> tone;
    if (row.setup == Setup::Recording) tone = std::make_unique<e2e::Tone>();
    const std::string err = f.settings + "../../stderr.txt";
    e2e::child::Run run(Script(row), err);
    ASSERT_GT(run.Pid(), 0);
    const std::string reached = run.NextReport(30000);
    ASSERT_EQ(reached, "ready") << "the window did not open\n" << e2e::ReadText(err);

    kill(run.Pid(), SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int rc = run.WaitExit(2000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_NE(rc, -1) << "still running 2 s after SIGTERM\n" << e2e::ReadText(err);
    EXPECT_EQ(rc, 0) << e2e::ReadText(err);
    RecordProperty("ms_to_exit", static_cast<int>(ms));

    EXPECT_TRUE(fs::exists(f.settings + "baseinfo.ini")) << "baseinfo.ini was not saved";
    const std::string config = e2e::ReadText(f.settings + "config.ini");
    EXPECT_NE(config.find("[HotKey]"), std::string::npos) << "config.ini was not saved: " << config;
    EXPECT_NE(config.find("Sensitivity=421"), std::string::npos) << config;
    if (row.setup == Setup::Recording) {
        std::vector<std::string> takes;
        for (const auto& e : fs::directory_iterator(f.music))
            if (e.path().extension() == ".wav") takes.push_back(e.path().string());
        ASSERT_EQ(takes.size(), 1u);
        int channels = 0, rate = 0;
        EXPECT_FALSE(e2e::ReadWav(takes[0], &channels, &rate).empty()) << "not a finished take: " << takes[0];
    }
    EXPECT_EQ(e2e::ReadText(err), "") << "printed on stderr";
}

INSTANTIATE_TEST_SUITE_P(Windows, CloseSignal, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });
