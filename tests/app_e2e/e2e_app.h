// Helpers of the end-to-end tests: the settings of a run, the main window
// driven through its own messages, a tone into the default sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/FileListPanel.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"
#include "app/core/ProgramMessage.h"
#include "engine/AdMixer.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"
#include "platform/wx/wxlayer.h"

namespace e2e {

// The harness's command runner, with the trailing line end cut off (a
// module number or an exit status is read as a word).
inline std::string Run(const std::string& cmd) {
    std::string out = vr::harness::Run(cmd);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A recording as ffmpeg decodes it: mono 16-bit samples at 44100 Hz.
inline std::vector<short> DecodeToMono(const std::string& file) {
    const std::string raw = file + ".raw";
    Run("ffmpeg -v error -y -i '" + file + "' -f s16le -ac 1 -ar 44100 '" + raw + "' 2>&1");
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    std::vector<short> pcm(b.size() / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), b.data(), pcm.size() * 2);
    return pcm;
}

// Picks a combo box's entry on a page as the user's choice does: the
// selection, then the page told of it.
inline void Choose(CWnd* page, int id, int entry) {
    auto* cb = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
    ASSERT_NE(cb, nullptr) << id;
    ASSERT_LT(entry, cb->GetCount()) << id;
    cb->SetCurSel(entry);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(cb->GetSafeHwnd()));
}

// A 440 Hz tone into the default sink "vr_null" while it lives, so that the
// loopback capture (the sink's monitor) hears it without a break.
using Tone = vr::harness::SinkTone;

// The sound the recorder hears: on the audio-client path the loopback of
// the default sink, so a tone is routed into it; on the older wave path the
// default capture device, the pipe source, so the tone is written there.
class SoundForRecorder {
public:
    // silent: the recorder hears silence (a sound card's zeros on the wave
    // path); hz: the pipe source's tone on the wave path.
    explicit SoundForRecorder(bool silent = false, double hz = 440.0) {
        if (CVeltriscoRecorderApp::IsVista()) {
            if (!silent) m_tone = std::make_unique<Tone>();
            return;
        }
        m_amplitude = silent ? 0.0 : 12000.0;
        vr::harness::FlushPipeSource();
        m_thread = std::thread([this, hz] {
            std::vector<short> block(44100 / 5 * 2);  // 200 ms of stereo
            size_t n = 0;
            while (!m_stop) {
                for (size_t i = 0; i < block.size() / 2; ++i, ++n) {
                    const short v = static_cast<short>(m_amplitude.load() * std::sin(2 * M_PI * hz * n / 44100.0));
                    block[2 * i] = block[2 * i + 1] = v;
                }
                try {
                    vr::harness::WritePipeSourcePaced(block.data(), block.size() * 2);
                } catch (...) {
                    return;  // nothing records from the pipe source any more
                }
            }
        });
    }
    // From now on the recorder hears silence, or the tone again.
    void SetSilent(bool silent) {
        if (CVeltriscoRecorderApp::IsVista()) {
            if (silent)
                m_tone.reset();
            else if (!m_tone)
                m_tone = std::make_unique<Tone>();
        } else {
            m_amplitude = silent ? 0.0 : 12000.0;
        }
    }
    ~SoundForRecorder() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::unique_ptr<Tone> m_tone;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_amplitude{0.0};
    std::thread m_thread;
};

inline void WriteConfig(const CString& appData, const CString& music, const std::string& extra = "") {
    std::ofstream f(PathToUtf8(appData + L"config.ini"), std::ios::trunc);
    f << extra;
    f << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=4\nLocation=" << PathToUtf8(music) << "\n"
      // The loopback on the audio-client path; on the older path the mixer
      // device whose recording destination selects one line.
      << "[RecordSource]\nMixerControlIdx=" << (CVeltriscoRecorderApp::IsVista() ? 1 : 0) << "\n"
      << "[Advance]\nEnablePreRec=1\n";
}

// Chooses another Record Control entry (MixerControlIdx) in the config.ini
// that WriteConfig wrote into folder.
inline void SetRecordControl(const std::string& folder, int index) {
    std::ifstream in(folder + "config.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "MixerControlIdx=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    text.replace(at + key.size(), end - at - key.size(), std::to_string(index));
    std::ofstream(folder + "config.ini", std::ios::trunc) << text;
}

// On the older sound path: the source line of the mixer's recording
// destination whose name holds text (the Record Source page's
// RecordDeviceIdx), -1 when there is none.
inline int FindRecordLine(const std::wstring& text) {
    CAdMixer mixer;
    mixer.SetEndpointMode(FALSE);
    if (!mixer.EnumMixerDevices()) return -1;
    for (const MixerDevInfo& d : mixer.m_arrMixerDevs) {
        if (!d.bHasWaveIn || !mixer.OpenMixer(nullptr, d.uMixerId) || !mixer.EnumRecordLines()) continue;
        for (size_t i = 0; i < mixer.m_arrRecLines.size(); ++i)
            if (mixer.m_arrRecLines[i].strName.find(text) != std::wstring::npos) return static_cast<int>(i);
        break;
    }
    return -1;
}

// The Record Source page's RecordDeviceIdx of the harness's pipe source on
// the sound path in use: its capture endpoint on the audio-client path,
// its mixer line on the wave path; -1 when there is none.
inline int PipeSourceRecordDevice() {
    return CVeltriscoRecorderApp::IsVista() ? FindCaptureEndpoint(vr::harness::kPipeSource)
                                            : FindRecordLine(Utf8ToWide(vr::harness::Env("VR_PIPE_SOURCE_FIFO")));
}

inline void Click(CVeltriscoRecorderDlg& dlg, UINT id) {
    CWnd* b = dlg.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(b, nullptr) << id;
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
}

inline bool WaitFor(const std::function<bool()>& pred, DWORD ms) { return vrwx::PumpUntil(pred, ms) != FALSE; }
inline void Pump(DWORD ms) {
    vrwx::PumpUntil([] { return false; }, ms);
}
// A stopped take's file is finished in the background: waits until every
// one is complete and the window has shown it.
inline bool WaitForTakes(CVeltriscoRecorderDlg& dlg, DWORD ms = 15000) {
    return WaitFor([&] { return !dlg.Engine().HasPendingTakes(); }, ms);
}

// The mean of the engine's left level values: above 0 while the monitor or
// the recording hears sound.
inline double MeanLevel(CVeltriscoRecorderDlg& dlg) {
    float left[CMediaManager::kLevelPoints];
    dlg.Engine().GetLevels(left, nullptr);
    double sum = 0;
    for (float v : left) sum += v;
    return sum / CMediaManager::kLevelPoints;
}

inline CString RowStatus(CVeltriscoRecorderDlg& dlg, int row) {
    return dlg.FileList().GetRowText(row, CFileListModel::COL_STATUS);
}

// A picture of the screen for review when VR_SCREENSHOT_DIR is set.
inline void Screenshot(const char* name) {
    const char* dir = std::getenv("VR_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    Pump(300);
    const std::string path = std::string(dir) + "/" + name + ".png";
    const std::string rc = Run("import -window root '" + path + "' 2>&1; echo $?");
    std::printf("screenshot %s (%s)\n", path.c_str(), rc.c_str());
}

// Moves a window where a picture of the screen shows it and the main
// window whole (there is no window manager to place it): beside the main
// window when it fits there, else under it, else at the screen's top left.
inline void PlaceForPicture(CWnd& w, CWnd& main) {
    const int screenW = 1280, screenH = 1024;  // the harness's display
    RECT m, r;
    main.GetWindowRect(&m);
    w.GetWindowRect(&r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    int x = m.right + 8, y = m.top;
    if (x + width > screenW) {
        x = m.left;
        y = m.bottom + 8;
        if (y + height > screenH) x = y = 0;
    }
    w.MoveWindow(x, y, width, height);
}

// PCM samples of a 44-byte-header WAV file; empty when it is not one.
inline std::vector<short> ReadWav(const std::string& path, int* channels, int* rate) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 44 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 4) != "WAVE") return {};
    auto u32 = [&](size_t o) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[o])) |
               static_cast<unsigned>(static_cast<unsigned char>(b[o + 1])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(b[o + 2])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(b[o + 3])) << 24;
    };
    *channels = static_cast<unsigned char>(b[22]);
    *rate = static_cast<int>(u32(24));
    if (std::string(b.data() + 36, 4) != "data" || u32(36 + 4) != b.size() - 44) return {};
    std::vector<short> s((b.size() - 44) / 2);
    if (s.empty()) return s;
    std::memcpy(s.data(), b.data() + 44, s.size() * 2);
    return s;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The main window of one run, with the application's folders settled from
// the test's environment and every message box answered and recorded.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_app.SettleFolders();
        m_app.m_bVista = CVeltriscoRecorderApp::IsVista() ? 1 : 0;
        m_app.m_bEnableSkin = FALSE;
        WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
        m_oldBox = SetProgramMessageBox([this](const CString& text, int, const CString&) {
            m_messages.push_back(PathToUtf8(text));
            return IDOK;
        });
    }
    void TearDown() override {
        CDialog::SetModalHook(nullptr);
        SetProgramMessageBox(m_oldBox);
    }
    // Runs the main window modally; atShow runs as soon as it is shown,
    // before any of the toolkit's events, then the window is closed.
    void RunMainWindowFromShow(const std::function<void(CVeltriscoRecorderDlg&)>& atShow) {
        CDialog::SetModalHook([&](CDialog& d) {
            auto& dlg = static_cast<CVeltriscoRecorderDlg&>(d);
            atShow(dlg);
            dlg.OnExit();
        });
        CVeltriscoRecorderDlg dlg;
        m_app.m_pMainWnd = &dlg;
        dlg.DoModal();
        m_app.m_pMainWnd = nullptr;
    }
    // Runs the main window modally; body drives it once the window shows
    // and its start is done, then it is closed.
    void RunMainWindow(const std::function<void(CVeltriscoRecorderDlg&)>& body) {
        RunMainWindowFromShow([&](CVeltriscoRecorderDlg& dlg) {
            ASSERT_TRUE(WaitFor([&] { return dlg.IsWindowVisible() != FALSE && dlg.StartFinished(); }, 5000));
            body(dlg);
        });
    }
    std::string Folder() const { return PathToUtf8(m_app.m_strAppDataFolder); }

    CVeltriscoRecorderApp m_app;
    ProgramMessageBoxFn m_oldBox;
    std::vector<std::string> m_messages;
    CMessageBoxRecorder m_systemBoxes{IDOK};
};

}  // namespace e2e
