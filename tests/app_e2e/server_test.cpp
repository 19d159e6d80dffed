// The main window when the sound server is missing or goes away, against
// a private PulseAudio daemon of the test's own (this program's sound layer
// talks to it only; each test runs in a process of its own under ctest):
// a recording stops with its message as soon as the server dies, and the
// monitor comes back with the server; a start without a server shows one
// message and leaves no file behind.
#include <filesystem>
#include <fstream>

#include "e2e_app.h"
#include "app/core/ProgramMessage.h"
#include "engine/MediaManager.h"
#include "tests/harness/private_daemon.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main window with every box recorded, system ones too, each with
// whether the main window was on the screen when it came.
class ServerTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        char tmpl[] = "/tmp/vr-server-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_daemon = std::make_unique<vr::harness::PrivateDaemon>(m_dir);
        setenv("PULSE_SERVER", m_daemon->Server().c_str(), 1);
        // The default capture device (the daemon's sine source) on both
        // paths, the monitor on.
        std::ofstream(PathToUtf8(m_app.m_strAppDataFolder + L"config.ini"), std::ios::trunc)
            << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=4\nLocation=" << PathToUtf8(m_app.m_strMyMusicFolder)
            << "\n[RecordSource]\nMixerControlIdx=0\n[Advance]\nEnablePreRec=1\nNoPrompt=1\n";
        m_oldSystemBox = SetMessageBoxHandler([this](HWND, const std::wstring& text, const std::wstring&, UINT) {
            Note(PathToUtf8(CString(text)));
            return IDOK;
        });
        SetProgramMessageBox([this](const CString& text, int, const CString&) {
            Note(PathToUtf8(text));
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler(m_oldSystemBox);
        m_daemon.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        MainWindowFixture::TearDown();
    }
    void Note(const std::string& text) {
        CWnd* main = m_app.m_pMainWnd;
        m_boxes.push_back(text);
        m_boxShownOverWindow.push_back(main && main->IsWindowVisible());
    }
    std::string Boxes() const {
        std::string s;
        for (const auto& b : m_boxes) s += "[" + b + "] ";
        return s;
    }

    std::string m_dir;
    std::unique_ptr<vr::harness::PrivateDaemon> m_daemon;
    MessageBoxHandler m_oldSystemBox;
    std::vector<std::string> m_boxes;
    std::vector<bool> m_boxShownOverWindow;
};

}  // namespace

// The server dies while a recording runs: within 2 s the recording has
// stopped, the device message is shown and the file is a finished WAV file
// with what was recorded; once the server is back the monitor runs again
// by itself.
TEST_F(ServerTest, ARecordingStopsWithItsMessageWhenTheServerDies) {
    ASSERT_TRUE(m_daemon->Start()) << "could not start a private pulseaudio";
    std::string path;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << Boxes();
        path = PathToUtf8(dlg.Engine().GetFilePath());
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.ShownLength() >= 1; }, 5000)) << "nothing is recorded";

        m_daemon->Stop();
        const auto killed = Clock::now();
        const bool stopped =
            e2e::WaitFor([&] { return dlg.Engine().GetState() != MEDIA_RECORD && !m_boxes.empty(); }, 5000);
        const double took = std::chrono::duration<double>(Clock::now() - killed).count();
        ASSERT_TRUE(stopped) << "the recording goes on without its server";
        EXPECT_LT(took, 2.0);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_STOP);
        ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
        EXPECT_EQ(m_boxes[0],
                  "No active recording device found!\r\nPlease check your audio device or update your audio driver.");
        EXPECT_TRUE(m_boxShownOverWindow[0]);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));

        ASSERT_TRUE(e2e::WaitForTakes(dlg));
        int channels = 0, rate = 0;
        const std::vector<short> pcm = e2e::ReadWav(path, &channels, &rate);
        EXPECT_GE(pcm.size(), static_cast<size_t>(44100 * 2)) << "not a finished WAV file with a second of sound";

        // The server comes back: so does the monitor, without a word.
        ASSERT_TRUE(m_daemon->Start());
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 8000))
            << "the monitor did not come back with the server";
        EXPECT_EQ(m_boxes.size(), 1u) << Boxes();
    });
}

// No server at all: the monitor's message comes once the main window is on
// the screen; Record then shows one message and makes no file, and a file
// the user chose stays as it was.
TEST_F(ServerTest, WithoutAServerOneMessageAndNoFile) {
    const std::string existing = PathToUtf8(m_app.m_strMyMusicFolder) + "/kept.wav";
    {
        std::ofstream f(existing, std::ios::binary);
        f << std::string(1000, 'x');
    }
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // The monitor's start failed while the window was made.
        e2e::Pump(1000);
        ASSERT_LE(m_boxes.size(), 1u) << Boxes();
        if (!m_boxes.empty()) {
            EXPECT_TRUE(m_boxShownOverWindow[0]) << "shown before the main window: " << m_boxes[0];
        }
        const size_t before = m_boxes.size();
        const auto filesBefore = std::distance(std::filesystem::directory_iterator(PathToUtf8(m_app.m_strMyMusicFolder)),
                                               std::filesystem::directory_iterator());

        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_STOP);
        EXPECT_EQ(m_boxes.size(), before + 1) << Boxes();
        const auto filesAfter = std::distance(std::filesystem::directory_iterator(PathToUtf8(m_app.m_strMyMusicFolder)),
                                              std::filesystem::directory_iterator());
        EXPECT_EQ(filesAfter, filesBefore) << "a failed start left a file";

        // Into the file the user chose (no question: NoPrompt).
        dlg.FileList().AddFileRow(CString(Utf8ToWide(existing)), nullptr);
        const int row = dlg.FileList().GetRowCount() - 1;
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(row, true);
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_STOP);
        EXPECT_EQ(m_boxes.size(), before + 2) << Boxes();
        EXPECT_EQ(std::filesystem::file_size(existing), 1000u) << "the chosen file was touched";
    });
}
