#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "e2e_app.h"
#include "program_run.h"
#include "key_free.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "app/core/VisLogic.h"
#include "platform/msgbox.h"
#include "platform/wx/gdi.h"
#include <wx/image.h>
#include <wx/window.h>

namespace {

class MainWindowTest : public e2e::MainWindowFixture {};

bool Idle(CVeltriscoRecorderDlg& dlg) {
    const int s = dlg.Engine().GetState();
    return s == MEDIA_STOP || s == MEDIA_MONITOR;
}

}  // namespace

TEST_F(MainWindowTest, RecordsPausesStopsAndPlaysBackTheLoopbackOfATone) {
    e2e::SoundForRecorder sound;
    std::string recorded;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_EQ(dlg.FileList().GetRowCount(), 0);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        ASSERT_EQ(dlg.FileList().GetRowCount(), 1);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Recording"));
        recorded = PathToUtf8(dlg.FileList().GetItemPath(0));
        EXPECT_EQ(recorded.rfind(PathToUtf8(m_app.m_strMyMusicFolder), 0), 0u) << recorded;
        EXPECT_TRUE(dlg.FileListPanel() && dlg.FileListPanel()->IsWindowVisible());

        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.ShownFileSize() > 0 && dlg.ShownLength() > 0; }, 5000))
            << "the display shows no size or length of the recording";
        EXPECT_EQ(dlg.Display().m_nMode, 2);
        e2e::Screenshot("main-recording");

        e2e::Click(dlg, IDC_PAUSE);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD_PAUSE);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Pause"));
        e2e::Pump(400);
        e2e::Click(dlg, IDC_PAUSE);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Recording"));
        e2e::Pump(800);

        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(Idle(dlg));
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));

        ASSERT_TRUE(e2e::WaitForTakes(dlg));
        int ch = 0, rate = 0;
        const std::vector<short> pcm = e2e::ReadWav(recorded, &ch, &rate);
        ASSERT_FALSE(pcm.empty()) << "not a finished WAV file: " << recorded;
        EXPECT_EQ(ch, 2);
        EXPECT_EQ(rate, 44100);
        EXPECT_GT(pcm.size(), static_cast<size_t>(44100));  // more than half a second of stereo
        const short peak = *std::max_element(pcm.begin(), pcm.end());
        EXPECT_GT(peak, 3000) << "the tone did not reach the recording";

        // The Stop button deselected the row: select it again and play it.
        dlg.FileList().SetSelected(0, true);
        e2e::WaitFor([&] { return dlg.FileList().GetItemDuration(0, nullptr) > 0; }, 2000);
        e2e::Click(dlg, IDC_PLAY);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_PLAY) << (m_messages.empty() ? "" : m_messages.back());
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Playing"));
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Display().m_nMode == 3; }, 3000)) << dlg.Display().m_nMode;
        e2e::Screenshot("main-playing");
        EXPECT_TRUE(e2e::WaitFor([&] { return Idle(dlg); }, 10000)) << "the playback did not end";
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

// The display keeps its texts on the display server and sends only the
// level lines each heartbeat: what the screen shows must still be the
// whole picture it composed, lines and texts, while both change.
TEST_F(MainWindowTest, TheScreenShowsTheDisplaysWholePictureWhileLevelsAndTextsChange) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        const CVisWnd& vis = dlg.Display();
        wxWindow* w = vis.GetWxWindow();
        ASSERT_TRUE(w);
        const uint32_t line = vislogic::PixelOf(vislogic::LineColor(2, vis.m_crText));
        auto screenMatches = [&] {
            const std::vector<uint32_t>& shown = vis.ShownPixels();
            const wxImage img = vrwx::CaptureWindow(w);
            if (!img.IsOk() || shown.size() != static_cast<size_t>(img.GetWidth()) * img.GetHeight()) return false;
            const unsigned char* rgb = img.GetData();
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i] != ((uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2]))
                    return false;
            return true;
        };
        // Lines of sound, not single pixels of silence: the left channel's
        // columns lit three pixels above the middle.
        auto linesShown = [&] {
            const std::vector<uint32_t>& shown = vis.ShownPixels();
            const int W = w->GetClientSize().x, H = w->GetClientSize().y;
            if (shown.size() != static_cast<size_t>(W) * H) return false;
            int lit = 0;
            for (int x = W * 11 / 40 + 3; x < W / 2 - 1; ++x) lit += shown[(H / 2 - 3) * W + x] == line;
            return lit > 10;
        };
        // Two moments, a length text apart: the tone's lines and the texts.
        for (int second = 1; second <= 2; ++second) {
            EXPECT_TRUE(e2e::WaitFor([&] { return dlg.ShownLength() >= static_cast<UINT>(second) && linesShown(); },
                                     5000))
                << "no level lines while recording a tone";
            EXPECT_TRUE(e2e::WaitFor(screenMatches, 3000)) << "the screen never showed the composed picture";
            // The texts are composed again only where one changed (the
            // size every heartbeat): still the picture drawn whole.
            EXPECT_TRUE(vis.TextsPixels() == vis.TextsComposedWhole()) << "the texts' picture went wrong";
        }
        // Resized smaller, the display composes its texts and lines anew
        // and the screen shows that picture.
        w->SetSize(wxSize(300, 50));
        EXPECT_TRUE(e2e::WaitFor([&] { return vis.ShownPixels().size() == 300u * 50u && linesShown(); }, 3000));
        EXPECT_TRUE(e2e::WaitFor(screenMatches, 3000)) << "the small display's picture never showed";
        // Hidden, it composes nothing while the take's length moves on;
        // shown again, it catches up.
        const std::vector<uint32_t> before = vis.ShownPixels();
        const UINT length = dlg.ShownLength();
        w->Hide();
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.ShownLength() >= length + 2; }, 5000));
        EXPECT_TRUE(vis.ShownPixels() == before) << "the display composed while nobody could see it";
        w->Show();
        EXPECT_TRUE(e2e::WaitFor([&] { return vis.ShownPixels() != before; }, 3000)) << "it never caught up";
        EXPECT_TRUE(e2e::WaitFor(screenMatches, 3000)) << "the screen never showed the new picture";
        e2e::Click(dlg, IDC_STOP);
        ASSERT_TRUE(e2e::WaitForTakes(dlg));
    });
}

TEST_F(MainWindowTest, HotKeysSentWithXTestStartAndStopARecording) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int ev = 0, er = 0, maj = 0, min = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &ev, &er, &maj, &min)) << "the display has no XTEST";
    auto press = [&](KeySym key) { e2e::program::PressHotKey(d, key); };
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        EXPECT_TRUE(m_messages.empty()) << "hot-key conflict: " << m_messages.front();
        press(XK_r);  // Ctrl+Alt+R: Record
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_RECORD; }, 5000));
        const int row = dlg.FileList().m_nActiveRow;
        EXPECT_EQ(e2e::RowStatus(dlg, row), CString(L"Recording"));
        press(XK_s);  // within the second: ignored
        e2e::Pump(300);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        e2e::WaitFor([&] { return !dlg.HotKeyBusy(); }, 3000);
        press(XK_s);  // Ctrl+Alt+S: Stop
        ASSERT_TRUE(e2e::WaitFor([&] { return Idle(dlg); }, 5000));
        EXPECT_EQ(e2e::RowStatus(dlg, row), CString(L"Stop"));
    });
    XCloseDisplay(d);
}

TEST_F(MainWindowTest, HotKeysSwitchedOffAreNotRegistered) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder, "[HotKey]\nEnableHotKey=0\n");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CString tip;
        dlg.RecordButton().GetToolTip().GetText(tip, &dlg.RecordButton());
        EXPECT_EQ(tip, CString(L"Record"));
        // The key is free for another program.
        EXPECT_TRUE(e2e::KeyFree(d, XK_r));
    });
    XCloseDisplay(d);
    EXPECT_TRUE(m_messages.empty());
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
}

TEST_F(MainWindowTest, AHotKeyHeldByAnotherProgramIsAConflict) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const KeyCode p = XKeysymToKeycode(d, XK_p);
    const unsigned mods = ControlMask | Mod1Mask;
    XGrabKey(d, p, mods, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    std::vector<std::string> captions;
    auto prev = SetProgramMessageBox([&](const CString& text, int, const CString& caption) {
        m_messages.push_back(PathToUtf8(text));
        captions.push_back(PathToUtf8(caption));
        return IDOK;
    });
    CString playTip, recordTip;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.PlayButton().GetToolTip().GetText(playTip, &dlg.PlayButton());
        dlg.RecordButton().GetToolTip().GetText(recordTip, &dlg.RecordButton());
    });
    EXPECT_EQ(playTip, CString(L"Play"));
    EXPECT_EQ(recordTip, L"Record (" + CRecOption_Hotkey::FormatHotKey(3, 'R', TRUE) + L")");
    SetProgramMessageBox(prev);
    XUngrabKey(d, p, mods, DefaultRootWindow(d));
    XCloseDisplay(d);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(captions[0], "System Hotkey Conflict");
    EXPECT_EQ(m_messages[0].find("The system hotkey "), 0u) << m_messages[0];
    EXPECT_NE(m_messages[0].find("register failed."), std::string::npos);
}

TEST_F(MainWindowTest, ExitWhileRecordingAsksAndABoxClosedWithoutYesKeepsRecording) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        auto prev = SetProgramMessageBox([&](const CString& text, int, const CString&) {
            m_messages.push_back(PathToUtf8(text));
            return IDCANCEL;  // closed without an answer
        });
        dlg.OnExit();
        SetProgramMessageBox(prev);
        EXPECT_FALSE(dlg.Ended());
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], "The Recorder is recording, Do you want to stop recording and exit?");
        m_messages.clear();
        e2e::Click(dlg, IDC_STOP);
    });
}

namespace {
// A short WAV file of silence (one second unless told, 8 kHz mono).
std::string MakeWav(const std::string& path, unsigned ms = 1000) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const unsigned rate = 8000, bytes = rate * 2 * ms / 1000;
    auto u32 = [&](unsigned v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](unsigned short v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::vector<char> zeros(bytes);
    f.write(zeros.data(), bytes);
    return path;
}
}  // namespace

// Every file that holds data is asked about before Record replaces it,
// also one whose sound the program cannot read (32-bit float WAV, an .m4a
// added to the list); a question closed without Yes keeps it as it was.
TEST_F(MainWindowTest, OverwriteQuestionForEveryFileThatHoldsDataAndClosedWithoutYesKeepsIt) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    const std::string sine = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 ";
    const std::string files[] = {
        MakeWav(music + "keep-me.wav"),
        music + "float.wav",
        music + "song.m4a",
    };
    e2e::Run(sine + "-c:a pcm_f32le '" + files[1] + "' 2>&1");
    e2e::Run(sine + "-c:a aac '" + files[2] + "' 2>&1");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        SetProgramMessageBox([&](const CString& text, int, const CString&) {
            m_messages.push_back(PathToUtf8(text));
            return IDCANCEL;
        });
        for (const std::string& path : files) {
            SCOPED_TRACE(path);
            const std::string before = e2e::ReadText(path);
            ASSERT_GT(before.size(), 100u) << "the peer made no file";
            dlg.FileList().AddFileRow(CString(Utf8ToWide(path)), nullptr);
            const int row = dlg.FileList().GetRowCount() - 1;
            dlg.FileList().DeselectAll();
            dlg.FileList().SetSelected(row, true);
            m_messages.clear();
            e2e::Click(dlg, IDC_RECORD);
            EXPECT_TRUE(Idle(dlg));
            ASSERT_EQ(m_messages.size(), 1u) << "replaced without the question";
            EXPECT_EQ(m_messages[0], "The file \"" + path + "\" already exist.\r\nDo you want to overwrite it?");
            EXPECT_EQ(e2e::ReadText(path), before);
        }
        m_messages.clear();
    });
    for (const std::string& path : files) std::filesystem::remove(path);
}

TEST_F(MainWindowTest, FailedRecordingShowsTheMessageAndLeavesTheRowIdle) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // A file that cannot be made: its folder lies in a folder that is a file.
        const std::string blocker = PathToUtf8(m_app.m_strMyMusicFolder) + "not-a-folder";
        std::ofstream(blocker) << "x";
        dlg.FileList().AddFileRow(CString(Utf8ToWide(blocker + "/sub/rec.wav")), nullptr);
        const int row = dlg.FileList().GetRowCount() - 1;
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(row, true);
        const CString before = e2e::RowStatus(dlg, row);
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_TRUE(Idle(dlg));
        EXPECT_EQ(e2e::RowStatus(dlg, row), before);
        ASSERT_EQ(m_systemBoxes.Boxes().size(), 1u);
        const std::string text = PathToUtf8(m_systemBoxes.Boxes()[0].text);
        EXPECT_EQ(text.rfind("Recording failed!\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("\"" + blocker + "/sub/rec.wav\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(ENOTDIR)), std::string::npos) << text;
        // The user's own row stays.
        EXPECT_EQ(dlg.FileList().GetRowCount(), row + 1);
        std::filesystem::remove(blocker);
    });
}

// A pipe, a folder or a device is never recorded into, whichever way the
// start comes: the user's row and Record, the wizard's chosen file, the
// schedule's file.  Nothing opens the pipe (that would wait for a reader for
// good); the program's failure box says what the path is; a row the start
// added goes again.
TEST_F(MainWindowTest, PipesFoldersAndDevicesAreNeverRecordedInto) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    const std::string pipe = music + "pipe.wav", folder = music + "folder.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        const std::pair<std::string, std::string> targets[] = {
            {pipe, "it is a pipe"}, {folder, "it is a folder"}, {"/dev/null", "it is a device"}};
        for (const auto& [path, what] : targets) {
            for (const char* start : {"row", "wizard", "schedule"}) {
                SCOPED_TRACE(path + " by " + start);
                m_systemBoxes.Clear();
                dlg.FileList().DeselectAll();
                const int rows = dlg.FileList().GetRowCount();
                const CString target(PathFromUtf8(path));
                if (std::string(start) == "row") {
                    dlg.FileList().AddFileRow(target, nullptr);
                    dlg.FileList().SetSelected(rows, true);
                    e2e::Click(dlg, IDC_RECORD);
                } else if (std::string(start) == "wizard") {
                    TagRecord tag;
                    dlg.StartRecording(false, target, &tag);
                } else {
                    dlg.StartScheduledRecord(target);
                }
                EXPECT_TRUE(Idle(dlg));
                ASSERT_EQ(m_systemBoxes.Count(), 1u);
                const std::string text = PathToUtf8(m_systemBoxes.Last().text);
                EXPECT_EQ(text.rfind("Recording failed!\r\n", 0), 0u) << text;
                EXPECT_NE(text.find(what), std::string::npos) << text;
                EXPECT_EQ(dlg.FileList().GetRowCount(), std::string(start) == "row" ? rows + 1 : rows);
            }
        }
    });
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    std::filesystem::remove(pipe);
    std::filesystem::remove(folder);
}

TEST_F(MainWindowTest, DoubleClickStopKeepsTheRowAndTheStopButtonDeselects) {
    const std::string path = MakeWav(PathToUtf8(m_app.m_strMyMusicFolder) + "dbl.wav");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.FileList().AddFileRow(CString(Utf8ToWide(path)), nullptr);
        const int row = dlg.FileList().GetRowCount() - 1;
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(row, true);
        // The file list's double click: Stop sent without a control, then Play posted.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
        EXPECT_TRUE(dlg.FileList().IsSelected(row));
        dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_PLAY, BN_CLICKED), 0);
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_PLAY; }, 3000));
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(Idle(dlg));
        EXPECT_FALSE(dlg.FileList().IsSelected(row));

        // Enter and Esc do nothing; the position slider snaps back while stopped.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_FALSE(dlg.Ended());
        EXPECT_TRUE(dlg.IsWindowVisible());
        dlg.PositionSlider().SetPos(40);
        NMHDR hdr{};
        hdr.hwndFrom = dlg.PositionSlider().GetSafeHwnd();
        hdr.idFrom = IDC_POSITION;
        hdr.code = NM_RELEASEDCAPTURE;
        dlg.SendMessage(WM_NOTIFY, IDC_POSITION, reinterpret_cast<LPARAM>(&hdr));
        EXPECT_EQ(dlg.PositionSlider().GetPos(), 0);
    });
    std::filesystem::remove(path);
}

TEST_F(MainWindowTest, SilenceStartsTheNextFileAfterItsSecondsAndAScheduledStartNeedsNoQuestion) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder,
                     "[AutoSilentDetector]\nAutoNewRec=1\nAutoNewRecTime=1\n");
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_EQ(dlg.Pages().silentDetector.AutoNewRec, 1);
        // The sound reaches the monitor once its route runs (a sink that
        // played before may still be rendering the silence it queued); the
        // recording then takes over the monitor that hears it.
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::MeanLevel(dlg) > 0.01; }, 5000)) << "the monitor heard nothing";
        // The schedule's start: a new file by the File Append rule, no question.
        dlg.StartScheduledRecord(CString());
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 1);
        e2e::Pump(1500);  // sound: no new file
        EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
        sound.SetSilent(true);
        e2e::Pump(500);  // under a second of silence: still the first file
        EXPECT_EQ(dlg.FileList().GetRowCount(), 1);
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.FileList().GetRowCount() == 2; }, 5000))
            << "one second of silence did not start the next file";
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        EXPECT_EQ(dlg.FileList().m_nActiveRow, 1);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
        EXPECT_EQ(e2e::RowStatus(dlg, 1), CString(L"Recording"));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(Idle(dlg));
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
}

TEST_F(MainWindowTest, PlayListPlaysRowsWithALengthInTurnAndEndsAfterTheLast) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    const std::string a = MakeWav(music + "pl-a.wav"), b = MakeWav(music + "pl-b.wav");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.FileList().ClearList();
        dlg.FileList().AddFileRow(CString(Utf8ToWide(a)), nullptr);
        dlg.FileList().AddFileRow(CString(Utf8ToWide(b)), nullptr);
        dlg.FileList().m_bPlayList = TRUE;
        dlg.FileList().m_nActiveRow = 0;
        ASSERT_TRUE(dlg.PlayNext(TRUE));
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Playing"));
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.FileList().m_nActiveRow == 1 && dlg.Engine().GetState() == MEDIA_PLAY; },
                                 10000))
            << "the second row did not follow";
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
        EXPECT_EQ(e2e::RowStatus(dlg, 1), CString(L"Playing"));
        ASSERT_TRUE(e2e::WaitFor([&] { return !dlg.FileList().m_bPlayList; }, 10000)) << "the play list did not end";
        EXPECT_TRUE(Idle(dlg));
        EXPECT_EQ(e2e::RowStatus(dlg, 1), CString(L"Stop"));
    });
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

// The end of a playback and the heartbeat's look for it race: a file that
// ends between the heartbeat's look and the display's refresh in one tick
// must still arm the next file.  Every other file is made to end so; the
// three seconds' pause between files is cut short by firing the armed timer
// at once.
TEST_F(MainWindowTest, PlayListOfManyShortFilesNeverStalls) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder) + "short/";
    std::filesystem::create_directories(music);
    // Each file takes about two seconds to play out through the server; a
    // dozen files end in the unlucky order.
    const int kFiles = 24;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.FileList().ClearList();
        for (int i = 0; i < kFiles; ++i) {
            dlg.FileList().AddFileRow(CString(Utf8ToWide(MakeWav(music + std::to_string(i) + ".wav", 200))), nullptr);
            // The list shows whole seconds, 0 for these, and skips a row of no
            // length: each gets one.
            dlg.FileList().m_nActiveRow = i;
            dlg.FileList().SetActiveDuration(1);
        }
        dlg.FileList().m_bPlayList = TRUE;
        dlg.FileList().m_nActiveRow = 0;
        ASSERT_TRUE(dlg.PlayNext(TRUE));
        std::vector<int> played;
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.FileList().m_nActiveRow == i && !dlg.PlayNextPending(); }, 3000))
                << "row " << i << " was not reached";
            ASSERT_EQ(dlg.Engine().GetState(), MEDIA_PLAY) << "row " << i;
            EXPECT_EQ(dlg.CurrentFilePath(), CString(Utf8ToWide(music + std::to_string(i) + ".wav")));
            played.push_back(i);
            if (i % 2 == 1) {
                // The unlucky order, every other file: the end comes after the
                // heartbeat looked for it, so the display's refresh is the first
                // to see it.  Nothing runs the event loop while we wait for it.
                const DWORD start = GetTickCount();
                while (!dlg.Engine().IsPlayEnded() && GetTickCount() - start < 5000) usleep(2000);
                ASSERT_TRUE(dlg.Engine().IsPlayEnded()) << "row " << i << " did not end";
                dlg.RefreshDisplay();
            }
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.PlayNextPending() != FALSE; }, 5000))
                << "the play list stalled after row " << i;
            dlg.SendMessage(WM_TIMER, TIMER_PLAY_NEXT, 0);
        }
        EXPECT_EQ(played.size(), static_cast<size_t>(kFiles));
        EXPECT_FALSE(dlg.FileList().m_bPlayList);
        EXPECT_TRUE(Idle(dlg));
    });
    std::filesystem::remove_all(music);
}

TEST_F(MainWindowTest, FileListShownAtStartWhenStoredAndToggledByItsButton) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder,
                     "[MainInterface]\nShowFileListOrRecOptionDlg=2\n");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.FileListPanel(), nullptr);
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.FileListPanel()->IsWindowVisible() != FALSE; }, 3000));
        e2e::Click(dlg, IDC_FILELIST);
        // It slides out, then hides.
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.FileListPanel()->IsWindowVisible() == FALSE; }, 3000));
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_NONE);
        e2e::Click(dlg, IDC_FILELIST);
        EXPECT_TRUE(dlg.FileListPanel()->IsWindowVisible());
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_FILE_LIST);
    });
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
}
