// The audio cutter under the harness's display and sound server: opened
// from the main window's Tools menu, it shows the texts of a 205 s source,
// plays and pauses through the engine, applies In and Out, cuts with the
// progress bar moving, reports, and refuses the bad cases.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "app/DlgAudioCutter.h"
#include "app/core/CutterLogic.h"
#include "codecs/registry/FormatRegistry.h"
#include "e2e_app.h"
#include "platform/wx/filedlg.h"
#include "ui/logic/seltrack_logic.h"
#include "ui/logic/shell.h"

// Passed to posix_spawnp, so sox runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the program found on PATH with the given arguments and waits for it. Returns true only for
// a normal exit with status 0, and false when the spawn itself fails. The argv pointers point into
// args, which lives until the call ends.
bool Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sends the BN_CLICKED command with the control's handle, as a real button press would; an unknown
// id fails the test.
void Click(CDialog& d, UINT id) {
    CWnd* b = d.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(b, nullptr) << id;
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
}

CString Text(CDialog& d, UINT id) { return d.GetDlgItemText(static_cast<int>(id)); }
bool Enabled(CDialog& d, UINT id) { return d.GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }

class AudioCutterTest : public e2e::MainWindowFixture {
protected:
    // Each test gets a fresh folder and a 205 s, 44.1 kHz, 16-bit stereo sine made by sox at -10
    // dB.
    void SetUp() override {
        e2e::MainWindowFixture::SetUp();
        m_dir = fs::path(e2e::Run("mktemp -d /tmp/vr-cutter.XXXXXX"));
        m_source = m_dir / "song.wav";
        ASSERT_TRUE(Spawn({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", m_source.string(), "synth", "205",
                           "sine", "440", "gain", "-10"}))
            << "sox is needed to make the source";
        // Records every request. With m_nextPath empty it answers like a canceled dialog;
        // otherwise it returns that path and the filter index that was asked for.
        m_oldFileHook = SetFileDialogHook([this](const FileDialogRequest& r, std::vector<CString>* paths, DWORD* index) {
            m_requests.push_back(r);
            if (m_nextPath.empty()) return false;
            paths->push_back(CString(m_nextPath.wstring()));
            *index = r.filterIndex;
            return true;
        });
        // Records the URIs the cutter would open instead of opening them.
        m_oldShellHook = SetShellOpenHook([this](const CString& uri) {
            m_opened.push_back(PathToUtf8(uri));
            return true;
        });
    }
    void TearDown() override {
        SetFileDialogHook(m_oldFileHook);
        SetShellOpenHook(m_oldShellHook);
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        e2e::MainWindowFixture::TearDown();
    }
    // Opens the cutter from the main window's menu; body drives it.
    void RunCutter(const std::function<void(CDlgAudioCutter&)>& body) {
        // The cutter runs modally inside the menu command. While it is open, the main window's
        // display must be frozen, and it must be thawed once the command returns.
        RunMainWindow([&](CVeltriscoRecorderDlg& main) {
            bool ran = false;
            CDialog::SetModalHook([&](CDialog& d) {
                ran = true;
                auto& cutter = static_cast<CDlgAudioCutter&>(d);
                ASSERT_TRUE(e2e::WaitFor([&] { return cutter.IsWindowVisible() != FALSE; }, 5000));
                EXPECT_TRUE(main.DisplayFrozen());
                body(cutter);
            });
            main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_AUDIOCUTTER, 0), 0);
            CDialog::SetModalHook(nullptr);
            EXPECT_TRUE(ran) << "the Audio Cutter command did not open the cutter";
            EXPECT_FALSE(main.DisplayFrozen());
        });
    }
    // Collects the texts of the message boxes shown so far, in order.
    std::vector<std::wstring> BoxTexts() {
        std::vector<std::wstring> t;
        for (const auto& b : m_systemBoxes.Boxes()) t.push_back(b.text);
        return t;
    }

    fs::path m_dir, m_source, m_nextPath;
    std::vector<FileDialogRequest> m_requests;
    std::vector<std::string> m_opened;
    FileDialogHook m_oldFileHook;
    ShellOpenHook m_oldShellHook;
};

const std::wstring kFinished = L"Cutted Finished!\r\n Do you want open the output folder?";
const std::wstring kCanceled = L"Cutted Canceled!\r\n Do you want open the output folder?";

TEST_F(AudioCutterTest, ShowsASourcePlaysMarksCutsAndReports) {
    RunCutter([&](CDlgAudioCutter& dlg) {
        EXPECT_EQ(dlg.GetTemplate().id, 373u);
        EXPECT_EQ(dlg.GetWindowText(), CString(L"Audio Cutter"));
        // With no source loaded, the position label shows zero for both the position and the
        // length.
        EXPECT_EQ(Text(dlg, IDC_CUT_POSITION), CString(L"00:00/00:00:00"));
        EXPECT_TRUE(Enabled(dlg, IDC_CUT_CUT));
        EXPECT_FALSE(Enabled(dlg, IDC_CUT_STOP_CUT));

        // No output before a source.
        Click(dlg, IDC_CUT_BROWSE_OUTPUT);
        // Browsing for an output with no source set gives a message box and no file dialog.
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, L"Please select a file to cut first!");
        EXPECT_TRUE(m_requests.empty());

        // The source: its texts, the trackbar and its selection.
        m_nextPath = m_source;
        Click(dlg, IDC_CUT_BROWSE_SOURCE);
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(m_requests[0].title, CString(L"Open File"));
        EXPECT_EQ(m_requests[0].mode, vrwx::FileChooserMode::Open);
        EXPECT_EQ(m_requests[0].filterIndex, 7u);
        EXPECT_EQ(m_requests[0].filter, AudioFileFilter());
        EXPECT_EQ(Text(dlg, IDC_CUT_SOURCE), CString(m_source.wstring()));
        // A 205 s source shows as 00:03:25.0. In and Out start at 0.0 and 205.0, and the trackbar
        // spans 0 to 205 seconds with a page of 10.
        EXPECT_EQ(Text(dlg, IDC_CUT_POSITION), CString(L"00:00/00:03:25.0"));
        EXPECT_EQ(Text(dlg, IDC_CUT_IN_EDIT), CString(L"0.0"));
        EXPECT_EQ(Text(dlg, IDC_CUT_OUT_EDIT), CString(L"205.0"));
        CSelTrackBar& track = dlg.TrackBar();
        EXPECT_EQ(track.GetRangeMin(), 0);
        EXPECT_EQ(track.GetRangeMax(), 205);
        EXPECT_EQ(track.GetPageSize(), 10);
        int s = -1, e = -1;
        track.GetSelection(s, e);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(e, 205);

        // Play, pause, continue and stop through the main window's engine.
        CMediaManager& engine = static_cast<CVeltriscoRecorderDlg*>(dlg.GetParentWindow())->Engine();
        Click(dlg, IDC_CUT_PLAY);
        ASSERT_EQ(engine.GetState(), MEDIA_PLAY);
        // While playing, the label starts with 00:00:0 and differs from the zero label, which
        // shows that playback moved within the first ten seconds.
        EXPECT_TRUE(e2e::WaitFor(
            [&] {
                const CString label = Text(dlg, IDC_CUT_POSITION);
                return label.Find(L"00:00:0") == 0 && label != CString(L"00:00:00/00:03:25.0");
            },
            5000))
            << PathToUtf8(Text(dlg, IDC_CUT_POSITION));
        Click(dlg, IDC_CUT_PAUSE);
        EXPECT_EQ(engine.GetState(), MEDIA_PLAY_PAUSE);
        EXPECT_EQ(Text(dlg, IDC_CUT_PAUSE), CString(L"Continue"));
        Click(dlg, IDC_CUT_PAUSE);
        EXPECT_EQ(engine.GetState(), MEDIA_PLAY);
        EXPECT_EQ(Text(dlg, IDC_CUT_PAUSE), CString(L"Pause"));
        EXPECT_TRUE(e2e::WaitFor([&] { return track.GetPos() >= 1; }, 5000)) << "the thumb does not follow";
        // Dragging the thumb to 100 s and letting it go seeks the engine there.
        RECT rc{};
        track.GetClientRect(&rc);
        // PosToX maps 100 s on the 0 to 205 range onto the bar's client width; a y of 5 lands
        // inside the bar.
        const LPARAM at = MAKELPARAM(static_cast<WORD>(seltrack::PosToX(100, 0, 205, rc.right)), 5);
        track.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        EXPECT_EQ(track.GetPos(), 100);
        // While the button is held, the refresh stops following playback so it cannot move the
        // thumb. Releasing the button seeks the engine to the thumb and resumes.
        EXPECT_FALSE(dlg.Logic().IsPlaying());  // the refresh leaves the thumb alone
        track.SendMessage(WM_LBUTTONUP, 0, at);
        EXPECT_TRUE(dlg.Logic().IsPlaying());
        EXPECT_TRUE(e2e::WaitFor([&] { return engine.GetPosition() >= 100; }, 5000)) << engine.GetPosition();
        // 100 s is 00:01:40, so the label must soon start with 00:01:4.
        EXPECT_TRUE(e2e::WaitFor([&] { return Text(dlg, IDC_CUT_POSITION).Find(L"00:01:4") == 0; }, 5000))
            << PathToUtf8(Text(dlg, IDC_CUT_POSITION));
        Click(dlg, IDC_CUT_IN);
        EXPECT_NE(Text(dlg, IDC_CUT_IN_EDIT), CString(L"0.0"));
        Click(dlg, IDC_CUT_STOP_PLAY);
        EXPECT_NE(engine.GetState(), MEDIA_PLAY);

        // Apply: out of the source's bounds falls back, the selection follows.
        dlg.SetDlgItemText(IDC_CUT_IN_EDIT, L"300");
        Click(dlg, IDC_CUT_APPLY_IN);
        EXPECT_EQ(dlg.Logic().In(), 0);
        dlg.SetDlgItemText(IDC_CUT_OUT_EDIT, L"0");
        Click(dlg, IDC_CUT_APPLY_OUT);
        EXPECT_EQ(Text(dlg, IDC_CUT_OUT_EDIT), CString(L"205.0"));
        dlg.SetDlgItemText(IDC_CUT_IN_EDIT, L"20");
        Click(dlg, IDC_CUT_APPLY_IN);
        dlg.SetDlgItemText(IDC_CUT_OUT_EDIT, L"200.5");
        Click(dlg, IDC_CUT_APPLY_OUT);
        // An Out of 200.5 selects up to 200 on the whole-second trackbar.
        track.GetSelection(s, e);
        EXPECT_EQ(s, 20);
        EXPECT_EQ(e, 200);
        if (std::getenv("VR_SCREENSHOT_DIR")) {
            // Without a window manager the main window lies over the cutter.
            dlg.GetParentWindow()->ShowWindow(SW_HIDE);
            e2e::Screenshot("audio-cutter");
            dlg.GetParentWindow()->ShowWindow(SW_SHOW);
        }

        // Cut without an output does nothing.
        m_systemBoxes.Clear();
        // Cut with no output set neither starts nor shows a message.
        Click(dlg, IDC_CUT_CUT);
        EXPECT_FALSE(dlg.Logic().IsCutting());
        EXPECT_EQ(m_systemBoxes.Count(), 0u);

        // The output; then the cut with its progress, and the report.
        const fs::path out = m_dir / "cut.mp3";
        m_nextPath = out;
        Click(dlg, IDC_CUT_BROWSE_OUTPUT);
        ASSERT_EQ(m_requests.size(), 2u);
        EXPECT_EQ(m_requests[1].title, CString(L"New/Open File"));
        EXPECT_EQ(m_requests[1].mode, vrwx::FileChooserMode::Save);
        EXPECT_EQ(m_requests[1].filterIndex, 1u);
        EXPECT_EQ(Text(dlg, IDC_CUT_OUTPUT), CString(out.wstring()));

        CProgressCtrl* progress = dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(IDC_CUT_PROGRESS));
        ASSERT_NE(progress, nullptr);
        // The queued Yes answers the report box, so the output folder gets opened.
        m_systemBoxes.QueueAnswer(IDYES);
        Click(dlg, IDC_CUT_CUT);
        ASSERT_TRUE(dlg.Logic().IsCutting());
        // While cutting, these controls are disabled; Stop Cut and Apply In stay enabled.
        const UINT idle[] = {IDC_CUT_BROWSE_SOURCE, IDC_CUT_BROWSE_OUTPUT, IDC_CUT_IN,  IDC_CUT_OUT,
                             IDC_CUT_PLAY,          IDC_CUT_PAUSE,         IDC_CUT_STOP_PLAY, IDC_CUT_PLAY_SELECTION,
                             IDC_CUT_CUT,           static_cast<UINT>(IDOK)};
        for (UINT id : idle)
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Enabled(dlg, IDC_CUT_STOP_CUT));
        EXPECT_TRUE(Enabled(dlg, IDC_CUT_APPLY_IN));
        // The bar must be seen strictly between 0 and 100, which shows that it moves during the
        // cut.
        EXPECT_TRUE(e2e::WaitFor([&] { return progress->GetPos() > 0 && progress->GetPos() < 100; }, 20000))
            << "the progress bar did not move";
        ASSERT_TRUE(e2e::WaitFor([&] { return m_systemBoxes.Count() > 0; }, 60000)) << "no report";
        EXPECT_EQ(m_systemBoxes.Last().text, kFinished);
        // The low four bits of the box type hold the button set.
        EXPECT_EQ(m_systemBoxes.Last().type & 0xF, static_cast<UINT>(MB_YESNO));
        ASSERT_EQ(m_opened.size(), 1u);
        // Yes opens the output's folder as one file URI.
        EXPECT_EQ(m_opened[0], "file://" + m_dir.string());
        EXPECT_TRUE(Enabled(dlg, IDC_CUT_CUT));
        EXPECT_FALSE(Enabled(dlg, IDC_CUT_STOP_CUT));
        const std::string duration =
            e2e::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out.string() + "'");
        // The selection from 20 to 200.5 gives 180.5 s of output, within 0.2 s.
        EXPECT_NEAR(std::atof(duration.c_str()), 180.5, 0.2) << duration;

        // Stop during a cut: "Canceled"; No leaves the folder closed.
        m_systemBoxes.Clear();
        m_systemBoxes.QueueAnswer(IDNO);
        Click(dlg, IDC_CUT_CUT);
        ASSERT_TRUE(dlg.Logic().IsCutting());
        e2e::Pump(300);
        // Stopping reports Canceled at once and resets the bar to 0. Answering No adds no second
        // open.
        Click(dlg, IDC_CUT_STOP_CUT);
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, kCanceled);
        EXPECT_EQ(progress->GetPos(), 0);
        EXPECT_EQ(m_opened.size(), 1u);
        EXPECT_FALSE(dlg.Logic().Job().IsRunning());
        EXPECT_TRUE(Enabled(dlg, IDOK));
    });
}

TEST_F(AudioCutterTest, RefusesBadCasesAndEnterCancelsARunningCut) {
    const auto sourceSize = fs::file_size(m_source);
    RunCutter([&](CDlgAudioCutter& dlg) {
        m_nextPath = m_source;
        Click(dlg, IDC_CUT_BROWSE_SOURCE);

        // The output is the source, under another spelling: refused, the
        // source untouched.
        m_nextPath = m_dir / "." / "song.wav";
        Click(dlg, IDC_CUT_BROWSE_OUTPUT);
        m_systemBoxes.Clear();
        Click(dlg, IDC_CUT_CUT);
        EXPECT_FALSE(dlg.Logic().IsCutting());
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, std::wstring(cutter::kSameFile));
        EXPECT_EQ(fs::file_size(m_source), sourceSize);

        // A selection that ends before it starts.
        m_nextPath = m_dir / "bad.ogg";
        Click(dlg, IDC_CUT_BROWSE_OUTPUT);
        dlg.SetDlgItemText(IDC_CUT_IN_EDIT, L"50");
        Click(dlg, IDC_CUT_APPLY_IN);
        dlg.SetDlgItemText(IDC_CUT_OUT_EDIT, L"40");
        Click(dlg, IDC_CUT_APPLY_OUT);
        m_systemBoxes.Clear();
        Click(dlg, IDC_CUT_CUT);
        EXPECT_FALSE(dlg.Logic().IsCutting());
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, std::wstring(cutter::kBadRange));
        EXPECT_FALSE(fs::exists(m_dir / "bad.ogg"));

        // Enter (the default button, Exit) while cutting: the cut is
        // canceled and reported before the dialog ends.
        m_nextPath = m_dir / "entered.mp3";
        Click(dlg, IDC_CUT_BROWSE_OUTPUT);
        dlg.SetDlgItemText(IDC_CUT_IN_EDIT, L"0");
        Click(dlg, IDC_CUT_APPLY_IN);
        dlg.SetDlgItemText(IDC_CUT_OUT_EDIT, L"205");
        Click(dlg, IDC_CUT_APPLY_OUT);
        m_systemBoxes.Clear();
        m_systemBoxes.QueueAnswer(IDNO);
        Click(dlg, IDC_CUT_CUT);
        ASSERT_TRUE(dlg.Logic().IsCutting());
        e2e::Pump(200);
        // IDOK while a cut runs cancels the cut and reports it before the dialog ends. The output
        // file that was started is left on disk.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_FALSE(dlg.Logic().IsCutting());
        EXPECT_FALSE(dlg.Logic().Job().IsRunning());
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, kCanceled);
        EXPECT_TRUE(fs::exists(m_dir / "entered.mp3"));
    });
}

}  // namespace

namespace {

// While the engine records, the command only says so.
TEST_F(AudioCutterTest, OpensOnlyWhileTheEngineMonitorsOrIsStopped) {
    // Provides input so the record button can actually start recording.
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& main) {
        bool opened = false;
        CDialog::SetModalHook([&](CDialog&) { opened = true; });
        e2e::Click(main, IDC_RECORD);
        ASSERT_EQ(main.Engine().GetState(), MEDIA_RECORD);
        m_systemBoxes.Clear();
        // While recording, the command only shows the message: no dialog opens and the display is
        // not frozen.
        main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_AUDIOCUTTER, 0), 0);
        EXPECT_FALSE(opened);
        ASSERT_EQ(m_systemBoxes.Count(), 1u);
        EXPECT_EQ(m_systemBoxes.Last().text, L"Please stop recording or playing first!");
        EXPECT_FALSE(main.DisplayFrozen());
        e2e::Click(main, IDC_STOP);
        // After Stop, the same command opens the cutter.
        main.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_AUDIOCUTTER, 0), 0);
        EXPECT_TRUE(opened);
        CDialog::SetModalHook(nullptr);
    });
}

}  // namespace
