// What becomes of a take in the main window: a short take is never
// replaced without the question, the rows show the finished files, a
// failed write stops the recording with a message, the Stop hot key leaves
// the list as the Stop button does, a recording that cannot start leaves
// no row behind, and one that cannot go on into a split's next file says
// so at once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "e2e_app.h"
#include "key_free.h"
#include "program_run.h"
#include "tests/fakes/sync_gate.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class TakesTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        e2e::MainWindowFixture::SetUp();
        // Every question is answered No unless a test says otherwise.
        SetProgramMessageBox([this](const CString& text, int, const CString&) {
            m_messages.push_back(PathToUtf8(text));
            return IDNO;
        });
    }
};

bool Idle(CVeltriscoRecorderDlg& dlg) {
    const int s = dlg.Engine().GetState();
    return s == MEDIA_STOP || s == MEDIA_MONITOR;
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

// Records about ms into the row Record chooses and stops with the button;
// the path of the row recorded into.
std::string RecordFor(CVeltriscoRecorderDlg& dlg, DWORD ms) {
    e2e::Click(dlg, IDC_RECORD);
    EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
    const std::string path = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
    // Sound has reached the file before the time is counted.
    EXPECT_TRUE(e2e::WaitFor([&] { return SizeOf(path) > 44 + 4096; }, 5000)) << "nothing recorded into " << path;
    e2e::Pump(ms);
    e2e::Click(dlg, IDC_STOP);
    EXPECT_TRUE(Idle(dlg));
    // The file is finished in the background; its row shows it then.
    EXPECT_TRUE(e2e::WaitForTakes(dlg)) << path << " was not finished";
    return path;
}

std::string Ffprobe(const std::string& path, const std::string& entry) {
    return e2e::Run("ffprobe -v error -show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "' 2>&1");
}

std::string OverwriteQuestion(const std::string& path) {
    return "The file \"" + path + "\" already exist.\r\nDo you want to overwrite it?";
}

}  // namespace

TEST_F(TakesTest, ASubSecondTakeIsNeverReplacedWithoutTheQuestion) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        const std::string take = RecordFor(dlg, 200);
        int ch = 0, rate = 0;
        const size_t samples = e2e::ReadWav(take, &ch, &rate).size();
        ASSERT_GT(samples, 0u) << "the take holds no sound";
        ASSERT_LT(samples, static_cast<size_t>(rate * ch)) << "the take is not shorter than a second";
        const std::uintmax_t size = SizeOf(take);

        // The user picks the take again; every road to Record asks first,
        // and No keeps the take as it was.
        struct Road {
            const char* name;
            std::function<void()> start;
        } roads[] = {
            {"the Record button", [&] { e2e::Click(dlg, IDC_RECORD); }},
            {"the Record hot key",
             [&] {
                 dlg.OnTimer(TIMER_HOTKEY_DEBOUNCE);
                 dlg.SendMessage(WM_HOTKEY, HOTKEY_RECORD, 0);
             }},
            {"the Record menu item", [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_RECORD, 0), 0); }},
        };
        for (const Road& r : roads) {
            SCOPED_TRACE(r.name);
            m_messages.clear();
            dlg.FileList().DeselectAll();
            dlg.FileList().SetSelected(0, true);
            r.start();
            EXPECT_TRUE(Idle(dlg));
            ASSERT_EQ(m_messages.size(), 1u) << "the take was replaced without a question";
            EXPECT_EQ(m_messages[0], OverwriteQuestion(take));
            EXPECT_EQ(SizeOf(take), size);
            EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
        }

        // NoPrompt still records over it without asking, and so does the schedule.
        m_messages.clear();
        dlg.Pages().advance.NoPrompt = 1;
        dlg.FileList().SetSelected(0, true);
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        e2e::Click(dlg, IDC_STOP);
        dlg.Pages().advance.NoPrompt = 0;
        dlg.StartScheduledRecord(CString(Utf8ToWide(take)));
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
    });
}

// While Record's question waits for the user, the window's messages run:
// the Record hot key, a Record command posted as the file list's double
// click posts it, and the schedule's start begin no start of their own (no
// second question), and Yes then records with no failure box.
TEST_F(TakesTest, AStartAskedForWhileTheQuestionIsOpenIsNotBegun) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        const std::string take = RecordFor(dlg, 200);
        const std::uintmax_t size = SizeOf(take);
        bool scheduleBegun = true;
        SetProgramMessageBox([&](const CString& text, int, const CString&) {
            m_messages.push_back(PathToUtf8(text));
            if (m_messages.size() == 1) {
                dlg.OnTimer(TIMER_HOTKEY_DEBOUNCE);
                dlg.SendMessage(WM_HOTKEY, HOTKEY_RECORD, 0);
                dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_RECORD, BN_CLICKED), 0);
                e2e::Pump(300);
                scheduleBegun = dlg.StartScheduledRecord(CString());
                EXPECT_EQ(SizeOf(take), size) << "recorded into while the question was open";
            }
            return IDYES;
        });
        m_messages.clear();
        m_systemBoxes.Clear();
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(0, true);
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(m_messages, std::vector<std::string>{OverwriteQuestion(take)});
        EXPECT_FALSE(scheduleBegun);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        EXPECT_EQ(m_systemBoxes.Count(), 0u) << PathToUtf8(m_systemBoxes.Last().text);
        EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Recording"));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(e2e::WaitForTakes(dlg));
    });
}

TEST_F(TakesTest, RowsShowTheFinishedFilesDurationAndSize) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        struct Case {
            const char* name;
            int fileType;
        } cases[] = {{"WAV", FMT_WAV}, {"MP3", FMT_MP3}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            dlg.Pages().fileAppend.FileType = c.fileType;
            const std::string take = RecordFor(dlg, 2300);
            const int row = dlg.FileList().m_nActiveRow;
            const std::string seconds = Ffprobe(take, "format=duration");
            ASSERT_FALSE(seconds.empty()) << take;
            // Whole seconds; ffprobe and our reader may count an MP3's
            // encoder delay differently, so a length within 0.1 s of a
            // whole second may read as either.
            const double d = std::stod(seconds);
            const UINT lo = static_cast<UINT>(std::max(0.0, d - 0.1)), hi = static_cast<UINT>(d + 0.1);
            const UINT shown = dlg.FileList().GetItemDuration(row, nullptr);
            EXPECT_TRUE(shown == lo || shown == hi) << shown << " s shown, ffprobe: " << seconds << " s";
            EXPECT_EQ(dlg.FileList().GetRowText(row, CFileListModel::COL_TIME), CFileListModel::FormatDuration(shown));
            EXPECT_EQ(dlg.FileList().GetRowText(row, CFileListModel::COL_SIZE),
                      CFileListModel::FormatSize(SizeOf(take)))
                << SizeOf(take) << " bytes";
            EXPECT_EQ(dlg.FileList().GetEntry(row)->nSize, SizeOf(take));
        }
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

// A disk that stalls longer than the take's ring holds (the ring made small
// here, one second): the display says how much is lost while the take
// runs, and once the file is finished a message says how much and where;
// the file is valid.
TEST_F(TakesTest, SoundLostToAStalledDiskIsShownAndReported) {
    e2e::SoundForRecorder sound;
    std::string take;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        syncgate::Held stalled;
        dlg.Engine().SetRingLimitBytes(44100 * 4);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        take = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
        // The writer's first sync holds it; a second later the ring is full.
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetLostFrames() > 44100 / 2; }, 15000))
            << "nothing was counted lost";
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Display().m_strState.Find(L" - lost ") > 0; }, 2000))
            << PathToUtf8(dlg.Display().m_strState);
        EXPECT_TRUE(m_messages.empty());
        syncgate::Release();
        e2e::Click(dlg, IDC_STOP);
        ASSERT_TRUE(e2e::WaitForTakes(dlg));
    });
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("of sound did not reach the file \"" + take + "\"."), std::string::npos)
        << m_messages[0];
    EXPECT_NE(m_messages[0].find("Lost at 00:00:0"), std::string::npos) << m_messages[0];
    int ch = 0, rate = 0;
    EXPECT_GT(e2e::ReadWav(take, &ch, &rate).size(), static_cast<size_t>(44100 * 2)) << "not a valid take: " << take;
    std::filesystem::remove(take);
}

// A file-size limit on the program (its SIGXFSZ ignored, as a shell's
// `ulimit -f` leaves it for a program that ignores it) makes a write fail.
TEST_F(TakesTest, AWriteFailureStopsTheRecordingWithItsMessage) {
    e2e::SoundForRecorder sound;
    constexpr rlim_t kLimit = 256 * 1024;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {}, oldAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    std::string take;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        rlimit lim = old;
        lim.rlim_cur = kLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        take = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
        // About 1.5 s of CD-quality stereo reach the limit.
        const bool failed = e2e::WaitFor([&] { return dlg.Engine().IsEncodeFailed() || Idle(dlg); }, 15000);
        const bool stopped = e2e::WaitFor([&] { return Idle(dlg) && !m_messages.empty(); }, 1000);
        setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(failed) << "the write never failed; the file has " << SizeOf(take) << " bytes";
        EXPECT_TRUE(stopped) << "the window still records a second after the failed write";
        EXPECT_EQ(e2e::RowStatus(dlg, dlg.FileList().m_nActiveRow), CString(L"Stop"));
        if (Idle(dlg)) return;
        e2e::Click(dlg, IDC_STOP);
    });
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &oldAction, nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("\"" + take + "\""), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[0].find(std::strerror(EFBIG)), std::string::npos) << m_messages[0];
    // The file is a finished WAV file with everything up to the failure.
    int ch = 0, rate = 0;
    const std::vector<short> pcm = e2e::ReadWav(take, &ch, &rate);
    ASSERT_FALSE(pcm.empty()) << "not a finished WAV file: " << take << ", " << SizeOf(take) << " bytes";
    EXPECT_GE(SizeOf(take), kLimit - 64 * 1024);
    EXPECT_LE(SizeOf(take), kLimit);
    std::filesystem::remove(take);
}

TEST_F(TakesTest, TheStopHotKeyLeavesTheListAsTheStopButtonDoes) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto press = [&](KeySym key) { e2e::program::PressHotKey(d, key); };
    e2e::SoundForRecorder sound;
    // What the list shows: the selected rows, the row drawn as active, the
    // statuses of every row.
    auto listState = [](CVeltriscoRecorderDlg& dlg) {
        std::string s;
        for (int i = 0; i < dlg.FileList().GetRowCount(); ++i)
            s += std::to_string(i) + (dlg.FileList().IsSelected(i) ? " selected " : " ") +
                 PathToUtf8(e2e::RowStatus(dlg, i)) + "; ";
        return s + "mark " + std::to_string(dlg.FileList().GetActiveMark());
    };
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(m_messages.empty()) << "hot-key conflict: " << m_messages.front();
        // The buttons: a take, stopped.
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        e2e::Pump(300);
        e2e::Click(dlg, IDC_STOP);
        const std::string afterButton = listState(dlg);

        // The hot keys: the same on a list of one row more.
        auto hotKey = [&](KeySym key) {
            ASSERT_TRUE(e2e::WaitFor([&] { return !dlg.HotKeyBusy(); }, 3000));
            press(key);
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.HotKeyBusy() != FALSE; }, 3000)) << "the hot key did not arrive";
        };
        hotKey(XK_r);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 2) << "the Record hot key did not make a new file";
        e2e::Pump(300);
        hotKey(XK_s);
        ASSERT_TRUE(Idle(dlg));
        dlg.FileList().RemoveRow(0);
        EXPECT_EQ(listState(dlg), afterButton);

        // With automatic naming the next Record hot key makes a new file.
        const std::string last = PathToUtf8(dlg.FileList().GetItemPath(0));
        hotKey(XK_r);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        EXPECT_EQ(dlg.FileList().GetRowCount(), 2);
        EXPECT_NE(PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow)), last);
        e2e::Click(dlg, IDC_STOP);
    });
    XCloseDisplay(d);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(TakesTest, RecordingIntoAFolderThatCannotBeWrittenSaysWhyAndLeavesNoRow) {
    // Even root cannot make a folder inside a file.
    const std::string blocker = PathToUtf8(m_app.m_strMyMusicFolder) + "a-file";
    std::ofstream(blocker) << "x";
    const std::string folder = blocker + "/takes/";
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.Pages().fileAppend.Location = CString(Utf8ToWide(folder));
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_TRUE(Idle(dlg));
        EXPECT_EQ(dlg.FileList().GetRowCount(), 0);
        ASSERT_EQ(m_systemBoxes.Boxes().size(), 1u);
        const std::string text = PathToUtf8(m_systemBoxes.Boxes()[0].text);
        EXPECT_EQ(text.rfind("Recording failed!\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("\"" + folder), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(ENOTDIR)), std::string::npos) << text;
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    std::filesystem::remove(blocker);
}

// An unattended recording that cannot go on says so at once, with the box
// of a Record that cannot start: a time split whose next file cannot be
// made (its folder lies inside a file: even root cannot make it) ends the
// take with the file before it whole, the next file's row shows "Stop" and
// the capture kept for it is stopped; a scheduled start into that folder
// shows the same box and leaves no row.
TEST_F(TakesTest, AnUnattendedRecordingThatCannotGoOnSaysWhyAtOnce) {
    const std::string blocker = PathToUtf8(m_app.m_strMyMusicFolder) + "a-file";
    std::ofstream(blocker) << "x";
    const std::string folder = blocker + "/takes/";
    auto toldWhy = [&](const std::string& text) {
        EXPECT_EQ(text.rfind("Recording failed!\r\nThe file \"" + folder, 0), 0u) << text;
        EXPECT_NE(text.find(std::strerror(ENOTDIR)), std::string::npos) << text;
    };
    e2e::SoundForRecorder sound;
    std::string first;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        auto& limit = dlg.Pages().fileLimitation;
        limit.EnableLimitation = 1;
        limit.TypeSize = 0;
        limit.TypeTime = 1;
        limit.StopRec = 0;
        limit.LimitaionTime = 1;
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        first = PathToUtf8(dlg.FileList().GetItemPath(0));
        dlg.Pages().fileAppend.Location = CString(Utf8ToWide(folder));
        ASSERT_TRUE(e2e::WaitFor([&] { return !m_systemBoxes.Boxes().empty(); }, 5000)) << "nothing was said";
        EXPECT_TRUE(Idle(dlg));
        EXPECT_FALSE(dlg.Engine().IsEncoderOpen());
        toldWhy(PathToUtf8(m_systemBoxes.Boxes()[0].text));
        ASSERT_EQ(dlg.FileList().GetRowCount(), 2);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
        EXPECT_EQ(e2e::RowStatus(dlg, 1), CString(L"Stop"));
        EXPECT_EQ(PathToUtf8(dlg.FileList().GetItemPath(1)).rfind(folder, 0), 0u);
        ASSERT_TRUE(e2e::WaitForTakes(dlg));

        limit.EnableLimitation = 0;
        dlg.StartScheduledRecord(CString(Utf8ToWide(folder + "scheduled.wav")));
        EXPECT_TRUE(Idle(dlg));
        ASSERT_EQ(m_systemBoxes.Boxes().size(), 2u);
        toldWhy(PathToUtf8(m_systemBoxes.Boxes()[1].text));
        EXPECT_EQ(dlg.FileList().GetRowCount(), 2);
    });
    // Told once: the finished takes add nothing, the first file lost nothing.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    int ch = 0, rate = 0;
    const size_t samples = e2e::ReadWav(first, &ch, &rate).size();
    EXPECT_GE(samples, static_cast<size_t>(rate * ch)) << "the file before the split is not whole: " << first;
    std::filesystem::remove(first);
    std::filesystem::remove(blocker);
}

namespace {

using namespace e2e::program;

// Starts the program with a file-size limit of bytes and SIGXFSZ at its
// default (the end of the process), as a shell's ulimit -f leaves it; the
// run ends with the leak checker's verdict.
pid_t StartWithFileSizeLimit(rlim_t bytes) {
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    setenv("LSAN_OPTIONS", "suppressions=" VR_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    rlimit lim{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
    signal(SIGXFSZ, SIG_DFL);
    char* const argv[] = {const_cast<char*>(VR_RECORDER_PATH), nullptr};
    execve(VR_RECORDER_PATH, argv, environ);
    _exit(127);
}

}  // namespace

// The same failure in the program itself, run under a file-size limit: it
// is not ended by the limit, and its message box follows the failed write.
TEST(TakesProgram, AFileSizeLimitOnTheProgramStopsItsRecordingWithAMessage) {
    namespace fs = std::filesystem;
    const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    const std::string music = std::string(std::getenv("XDG_MUSIC_DIR")) + "/limited/";
    fs::remove_all(music);
    fs::create_directories(music);
    fs::create_directories(settings);
    e2e::WriteConfig(CString(Utf8ToWide(settings)), CString(Utf8ToWide(music)));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    g_ignored = MainWindows(d);
    e2e::SoundForRecorder sound;
    constexpr rlim_t kLimit = 512 * 1024;
    const pid_t pid = StartWithFileSizeLimit(kLimit);
    ASSERT_GT(pid, 0);
    auto alive = [&] { return waitpid(pid, nullptr, WNOHANG) == 0; };
    const Window w = WaitForMainWindow(d, 20000);
    if (!w) Kill(pid);
    ASSERT_NE(w, 0u) << "the main window did not show";
    // The hot keys are grabbed before the window maps.
    ASSERT_FALSE(e2e::KeyFree(d, XK_r)) << "the Record hot key is not held";

    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L),
                  r = XKeysymToKeycode(d, XK_r);
    for (KeyCode k : {ctrl, alt, r}) XTestFakeKeyEvent(d, k, True, 0);
    for (KeyCode k : {r, alt, ctrl}) XTestFakeKeyEvent(d, k, False, 0);
    XFlush(d);

    // The take grows up to the limit (about 3 s of CD-quality stereo) ...
    std::string take;
    for (int t = 0; t < 20000; t += 50) {
        for (const auto& e : fs::directory_iterator(music))
            if (e.path().extension() == ".wav" && SizeOf(e.path()) >= kLimit - 64 * 1024) take = e.path();
        if (!take.empty() || !alive()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // ... then the program says so, still running.
    Window box = 0;
    for (int t = 0; t < 2000 && !box && !take.empty(); t += 50) {
        box = FindWindowTitled(d, "Veltrisco");
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool running = alive();
    if (box) Close(d, box);
    if (running) {
        // The box is gone before the main window closes.
        for (int t = 0; t < 3000 && box && FindWindowTitled(d, "Veltrisco") == box; t += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Close(d, w);
    }
    const int rc = running ? WaitExit(pid, 20000) : -2;
    if (rc == -1) Kill(pid);
    XCloseDisplay(d);
    EXPECT_TRUE(running) << "the file-size limit ended the program";
    ASSERT_FALSE(take.empty()) << "no take reached the limit";
    EXPECT_NE(box, 0u) << "no message within a second or two of the failed write";
    EXPECT_EQ(rc, 0);
    int ch = 0, rate = 0;
    EXPECT_FALSE(e2e::ReadWav(take, &ch, &rate).empty()) << "not a finished WAV file: " << take;
    EXPECT_LE(SizeOf(take), kLimit);
    fs::remove_all(music);
}
