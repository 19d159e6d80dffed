// The record wizard driven as a user would, from the main window's button:
// a cancelled run hands back only the source; a finished one chooses the
// loopback, a file by the chooser, OGG settings of its own and a tag, and
// ends in a recording of the loopback tone in that format and settings,
// into the wizard's file and with its tag whatever row is selected.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "app/DlgRecWizard.h"
#include "app/DlgTagOption.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "app/core/FileListCommands.h"
#include "app/core/TagFiles.h"
#include "e2e_app.h"
#include "platform/wx/filedlg.h"

namespace {

constexpr int kRecordControl = 1026, kRate = 1026, kChannels = 1044, kOggCbr = 1111, kOggNominal = 1121, kMp3Min = 1033;

class RecordWizardTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        e2e::MainWindowFixture::SetUp();
        m_oldHook = SetFileDialogHook([this](const FileDialogRequest& r, std::vector<CString>* paths, DWORD*) {
            m_requests.push_back(r);
            if (m_nextPath.IsEmpty()) return false;
            paths->push_back(m_nextPath);
            return true;
        });
    }
    void TearDown() override {
        SetFileDialogHook(m_oldHook);
        e2e::MainWindowFixture::TearDown();
    }
    // Clicks the main window's Record Wizard button with drive acting in the wizard.
    void RunWizard(CVeltriscoRecorderDlg& dlg, const std::function<void(CDlgRecWizard&)>& drive) {
        bool ran = false;
        auto previous = CDialog::SetModalHook([&](CDialog& d) {
            ran = true;
            drive(static_cast<CDlgRecWizard&>(d));
        });
        e2e::Click(dlg, IDC_RECWIZARD);
        CDialog::SetModalHook(previous);
        EXPECT_TRUE(ran) << "the wizard did not open";
    }

    FileDialogHook m_oldHook;
    std::vector<FileDialogRequest> m_requests;
    CString m_nextPath;
};

// A click on an enabled button, as the user's.
void Press(CWnd& parent, int id) {
    CWnd* b = parent.GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->IsWindowEnabled()) << "button " << id << " is disabled";
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
}

using e2e::Choose;

// The shown page: its caption, the only visible page, the buttons.
void ExpectOnPage(CDlgRecWizard& w, int entry, bool previous, bool next, bool finish) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(w.Steps().GetCurrentEntry(), entry);
    EXPECT_EQ(w.GetDlgItemText(IDC_WZD_CAPTION), w.Steps().At(entry).caption);
    EXPECT_EQ(w.GetDlgItemText(IDC_WZD_DESCRIPTION), w.Steps().At(entry).description);
    for (int i = 0; i < wizard::ENTRY_COUNT; ++i) EXPECT_EQ(w.GetPage(i)->IsWindowVisible() != FALSE, i == entry) << i;
    EXPECT_EQ(w.GetDlgItem(IDC_WZD_PREVIOUS)->IsWindowEnabled() != FALSE, previous);
    EXPECT_EQ(w.GetDlgItem(IDC_WZD_NEXT)->IsWindowEnabled() != FALSE, next);
    EXPECT_EQ(w.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE, finish);
    EXPECT_TRUE(w.GetDlgItem(IDCANCEL)->IsWindowEnabled());
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A recording as ffmpeg decodes it to mono at 44100 Hz: the frequency of
// its second half by the zero crossings, and the longest quiet stretch
// between its first and last sound (a tone has none longer than a sample).
struct TakeSound {
    double hz = 0;          // 0 when the file holds too little
    double longestGapMs = 0;
};

TakeSound SoundOf(const std::string& file) {
    const std::vector<short> pcm = e2e::DecodeToMono(file);
    TakeSound t;
    if (pcm.size() < 44100 / 2) return t;
    size_t crossings = 0;
    const size_t frames = pcm.size();
    for (size_t i = frames / 2 + 1; i < frames; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++crossings;
    t.hz = crossings / 2.0 / ((frames - frames / 2) / 44100.0);
    constexpr int kQuiet = 300;  // the tones peak at 12000 and more
    size_t last = 0, longest = 0;
    bool sounded = false;
    for (size_t i = 0; i < frames; ++i) {
        if (std::abs(pcm[i]) < kQuiet) continue;
        if (sounded) longest = std::max(longest, i - last - 1);
        sounded = true;
        last = i;
    }
    t.longestGapMs = longest * 1000.0 / 44100;
    return t;
}

}  // namespace

TEST_F(RecordWizardTest, CancelKeepsTheSettingsAndFinishRecordsTheLoopbackToneInTheChosenFormat) {
    e2e::SoundForRecorder sound;
    const bool endpoints = CVeltriscoRecorderApp::IsVista();
    const CString file = m_app.m_strMyMusicFolder + L"wizard take.ogg";
    std::filesystem::remove(PathToUtf8(file));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(dlg.GetDlgItem(IDC_RECWIZARD)->IsWindowEnabled());
        const RecordOptionPages before = dlg.Pages();
        // The loopback, as stored (on the older path the one mixer device).
        ASSERT_EQ(before.recSource.MixerControlIdx, endpoints ? 1 : 0);

        // Cancelled after choosing the capture device, an MP3 file and a
        // lower MP3 bit rate: only the source comes back.
        m_nextPath = m_app.m_strMyMusicFolder + L"never.mp3";
        RunWizard(dlg, [&](CDlgRecWizard& w) {
            ExpectOnPage(w, wizard::ENTRY_SOURCE, false, true, false);
            if (endpoints) Choose(w.GetPage(wizard::ENTRY_SOURCE), kRecordControl, 0);  // Normal Mode
            Press(w, IDC_WZD_NEXT);
            Press(*w.GetPage(wizard::ENTRY_FILE), IDC_WZD_BROWSE);
            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_MP3, true, true, false);
            Choose(w.GetPage(wizard::ENTRY_MP3), kMp3Min, 2);
            EXPECT_NE(w.Settings().mp3.BitRateMin, before.encoderMp3.BitRateMin);
            Press(w, IDCANCEL);
        });
        EXPECT_EQ(dlg.Pages().recSource.MixerControlIdx, endpoints ? 0 : before.recSource.MixerControlIdx);
        EXPECT_EQ(dlg.Pages().encoderMp3.BitRateMin, before.encoderMp3.BitRateMin);
        EXPECT_NE(dlg.Engine().GetState(), MEDIA_RECORD);
        EXPECT_EQ(dlg.FileList().GetRowCount(), 0);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();

        // Finished: the loopback, an OGG file, constant 96 kbit/s at 22050 Hz, a tag.
        m_nextPath = file;
        m_requests.clear();
        RunWizard(dlg, [&](CDlgRecWizard& w) {
            // Under the main window, so that the pictures show both.
            RECT m, r;
            dlg.GetWindowRect(&m);
            w.GetWindowRect(&r);
            w.MoveWindow(m.left, m.bottom + 8, r.right - r.left, r.bottom - r.top);

            ExpectOnPage(w, wizard::ENTRY_SOURCE, false, true, false);
            if (endpoints) {
                CWnd* source = w.GetPage(wizard::ENTRY_SOURCE);
                EXPECT_EQ(static_cast<CPageRecSource*>(source)->m_cbControl.GetCurSel(), 0);
                Choose(source, kRecordControl, 1);  // Direct Mode: the playback device's loopback
                EXPECT_EQ(w.Settings().recSource.MixerControlIdx, 1);
                EXPECT_EQ(dlg.Pages().recSource.MixerControlIdx, 0);  // not before the wizard closes
            }
            e2e::Screenshot("wizard-1-source");

            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_FILE, true, true, false);
            // No file yet: a message, and the page stays.
            Press(w, IDC_WZD_NEXT);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0], "Please select a file first!");
            ExpectOnPage(w, wizard::ENTRY_FILE, true, true, false);
            const CString lastFolder = dlg.FileList().m_strBtnLocation;
            Press(*w.GetPage(wizard::ENTRY_FILE), IDC_WZD_BROWSE);
            ASSERT_EQ(m_requests.size(), 1u);
            EXPECT_EQ(m_requests[0].title, CString(L"New/Open File"));
            EXPECT_EQ(m_requests[0].initialDir,
                      lastFolder.IsEmpty() ? dlg.Pages().fileAppend.Location : lastFolder);
            EXPECT_EQ(w.GetPage(wizard::ENTRY_FILE)->GetDlgItemText(IDC_WZD_FILE), file);
            EXPECT_EQ(dlg.FileList().m_strBtnLocation, m_requests[0].initialDir);
            e2e::Screenshot("wizard-2-file");

            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_OGG, true, true, false);
            CWnd* ogg = w.GetPage(wizard::ENTRY_OGG);
            Choose(ogg, kRate, 4);  // 22050 Hz
            Press(*ogg, kOggCbr);
            auto* nom = dynamic_cast<CComboBox*>(ogg->GetDlgItem(kOggNominal));
            ASSERT_NE(nom, nullptr);
            const int entry = nom->FindStringExact(-1, L" 96Kbps");
            ASSERT_GE(entry, 0);
            Choose(ogg, kOggNominal, entry);
            EXPECT_EQ(w.Settings().ogg.SPS, 22050);
            EXPECT_EQ(w.Settings().ogg.EncodeMethod, 2);
            EXPECT_EQ(w.Settings().ogg.BitRateNom, 96);
            EXPECT_EQ(dlg.Pages().encoderOgg.SPS, before.encoderOgg.SPS);
            e2e::Screenshot("wizard-3-encoder");

            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_TAG, true, true, false);
            CWnd* tag = w.GetPage(wizard::ENTRY_TAG);
            EXPECT_EQ(tag->GetDlgItemText(IDC_WZD_ENCODEDBY), CString(L"Veltrisco Recorder"));
            auto* tagPage = static_cast<CDlgWzdTagOption*>(tag);
            EXPECT_EQ(tagPage->m_edTrack.Filter().inputMode, EDIT_DIGITS);
            EXPECT_EQ(tagPage->m_edYear.Filter().inputMode, EDIT_DIGITS);
            EXPECT_EQ(tagPage->m_cbGenre.GetCount(), tagfiles::kGenreCount);
            tag->SetDlgItemText(IDC_WZD_TITLE, L"Wizard Take");
            tag->SetDlgItemText(IDC_WZD_ARTIST, L"The Loopback");
            tag->SetDlgItemText(IDC_WZD_YEAR, L"2026");
            e2e::Screenshot("wizard-4-tag");

            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_END, true, false, true);
            EXPECT_NE(w.GetPage(wizard::ENTRY_END)->GetDlgItemText(IDC_WZD_END_TEXT).Find(L"record immediately"), -1);
            e2e::Screenshot("wizard-5-end");
            Press(w, IDOK);
        });
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        EXPECT_EQ(dlg.CurrentFilePath(), file);
        EXPECT_EQ(dlg.Pages().recSource.MixerControlIdx, endpoints ? 1 : 0);
        EXPECT_EQ(dlg.Pages().encoderOgg.SPS, 22050);
        EXPECT_EQ(dlg.Pages().encoderOgg.EncodeMethod, 2);
        EXPECT_EQ(dlg.Pages().encoderOgg.BitRateNom, 96);
        e2e::Pump(2500);
        e2e::Click(dlg, IDC_STOP);
    });
    const std::string path = PathToUtf8(file);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string p = e2e::Run("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=codec_name,sample_rate,channels,bit_rate:stream_tags:format_tags "
                                   "-of default=noprint_wrappers=1 '" + path + "' 2>&1");
    EXPECT_NE(p.find("codec_name=vorbis"), std::string::npos) << p;
    EXPECT_NE(p.find("sample_rate=22050"), std::string::npos) << p;
    EXPECT_NE(p.find("channels=2"), std::string::npos) << p;
    EXPECT_NE(p.find("bit_rate=96000"), std::string::npos) << p;
    EXPECT_NE(Lower(p).find("title=wizard take"), std::string::npos) << p;
    EXPECT_NE(Lower(p).find("artist=the loopback"), std::string::npos) << p;
    const TakeSound take = SoundOf(path);
    EXPECT_NEAR(take.hz, 440.0, 20.0) << "the recording does not hold the tone";
    EXPECT_LT(take.longestGapMs, 10.0) << "the tone breaks off in the recording";
}

// With a row selected and the tag settings window showing that row's tag,
// Finish records into the wizard's file with the wizard's tag: the question
// before recording over a take names the wizard's file, the new take
// replaces the old one there, and the selected row's file stays as it was.
TEST_F(RecordWizardTest, FinishRecordsIntoTheWizardsFileWithItsTagWhateverRowIsSelected) {
    e2e::SoundForRecorder sound;
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    const std::string rowFile = music + "selected row.wav", wizardFile = music + "wizard over.ogg";
    // The row's take, and an older 5 s one under the wizard's name.
    e2e::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=2 '" + rowFile + "' 2>&1");
    e2e::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=5 -c:a libvorbis '" + wizardFile + "' 2>&1");
    const std::string rowBytes = e2e::ReadText(rowFile);
    ASSERT_GT(rowBytes.size(), 44u);
    std::vector<std::string> asked;
    SetProgramMessageBox([&](const CString& text, int type, const CString&) {
        asked.push_back(PathToUtf8(text));
        return type == DLGMSG_YESNO ? IDYES : IDOK;
    });
    const CString wizardPath(PathFromUtf8(wizardFile));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        TagRecord rowTag;
        rowTag.strTitle = L"Row Title";
        dlg.FileList().AddFileRow(CString(PathFromUtf8(rowFile)), &rowTag);
        dlg.FileList().SetSelected(0, true);
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_TAG_SETTINGS, 0);
        CDlgTagOption* tags = dlg.TagOptionWindow();
        ASSERT_NE(tags, nullptr);
        dlg.FileList().ShowItemTag(0);
        ASSERT_EQ(tags->GetDlgItemText(IDC_TAG_TITLE), CString(L"Row Title"));

        m_nextPath = wizardPath;
        RunWizard(dlg, [&](CDlgRecWizard& w) {
            Press(w, IDC_WZD_NEXT);
            Press(*w.GetPage(wizard::ENTRY_FILE), IDC_WZD_BROWSE);
            Press(w, IDC_WZD_NEXT);
            ExpectOnPage(w, wizard::ENTRY_OGG, true, true, false);
            Press(w, IDC_WZD_NEXT);
            CWnd* tag = w.GetPage(wizard::ENTRY_TAG);
            tag->SetDlgItemText(IDC_WZD_TITLE, L"Wizard Take");
            tag->SetDlgItemText(IDC_WZD_ARTIST, L"The Wizard");
            Press(w, IDC_WZD_NEXT);
            Press(w, IDOK);
        });
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (asked.empty() ? "" : asked.back());
        EXPECT_EQ(dlg.CurrentFilePath(), wizardPath);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "The file \"" + wizardFile + "\" already exist.\r\nDo you want to overwrite it?");
        // The wizard's file has its row, selected and recording, with the
        // wizard's tag; the other row and the window showing it keep theirs.
        ASSERT_EQ(dlg.FileList().GetRowCount(), 2);
        EXPECT_EQ(dlg.FileList().GetItemPath(1), wizardPath);
        EXPECT_EQ(dlg.FileList().m_nActiveRow, 1);
        EXPECT_EQ(e2e::RowStatus(dlg, 1), CString(L"Recording"));
        EXPECT_FALSE(dlg.FileList().IsSelected(0));
        EXPECT_EQ(dlg.FileList().GetEntry(1)->tag.strTitle, L"Wizard Take");
        EXPECT_EQ(dlg.FileList().GetEntry(0)->tag.strTitle, L"Row Title");
        EXPECT_EQ(tags->GetDlgItemText(IDC_TAG_TITLE), CString(L"Row Title"));
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetLength() >= 1; }, 5000));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(e2e::WaitForTakes(dlg));
    });
    const std::string p = e2e::Run("ffprobe -v error -show_entries format=duration:stream_tags:format_tags "
                                   "-of default=noprint_wrappers=1 '" + wizardFile + "' 2>&1");
    EXPECT_NE(Lower(p).find("title=wizard take"), std::string::npos) << p;
    EXPECT_NE(Lower(p).find("artist=the wizard"), std::string::npos) << p;
    const size_t at = p.find("duration=");
    ASSERT_NE(at, std::string::npos) << p;
    const double seconds = std::atof(p.c_str() + at + 9);
    EXPECT_GT(seconds, 0.5) << p;
    EXPECT_LT(seconds, 4.0) << "the old take is still there: " << p;
    EXPECT_NEAR(SoundOf(wizardFile).hz, 440.0, 20.0) << "the recording does not hold the tone";
    EXPECT_TRUE(e2e::ReadText(rowFile) == rowBytes) << "the selected row's file was touched";
    std::filesystem::remove(rowFile);
    std::filesystem::remove(wizardFile);
}

// Finish while a take runs cannot record at once: the wizard says why and
// stays open with what was entered; once the take is stopped, Finish
// records into the wizard's file with the typed tag.
TEST_F(RecordWizardTest, FinishWhileATakeRunsSaysWhyAndRecordsOnceTheTakeIsStopped) {
    e2e::SoundForRecorder sound;
    const CString running = m_app.m_strMyMusicFolder + L"running take.wav";
    const CString file = m_app.m_strMyMusicFolder + L"after the take.wav";
    std::filesystem::remove(PathToUtf8(running));
    std::filesystem::remove(PathToUtf8(file));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        dlg.FileList().AddFileRow(running, nullptr);
        dlg.FileList().SetSelected(0, true);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());

        m_nextPath = file;
        RunWizard(dlg, [&](CDlgRecWizard& w) {
            Press(w, IDC_WZD_NEXT);
            Press(*w.GetPage(wizard::ENTRY_FILE), IDC_WZD_BROWSE);
            Press(w, IDC_WZD_NEXT);
            Press(w, IDC_WZD_NEXT);
            w.GetPage(wizard::ENTRY_TAG)->SetDlgItemText(IDC_WZD_TITLE, L"Typed While Recording");
            Press(w, IDC_WZD_NEXT);
            Press(w, IDOK);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0],
                      "A file is being recorded or played now, so the wizard cannot record.\r\n"
                      "Please stop it, then press Finish again.");
            EXPECT_TRUE(w.IsWindowVisible()) << "Finish closed the wizard";
            ExpectOnPage(w, wizard::ENTRY_END, true, false, true);
            EXPECT_EQ(w.GetPage(wizard::ENTRY_TAG)->GetDlgItemText(IDC_WZD_TITLE), CString(L"Typed While Recording"));
            EXPECT_EQ(dlg.CurrentFilePath(), running);

            e2e::Click(dlg, IDC_STOP);
            ASSERT_TRUE(e2e::WaitForTakes(dlg));
            Press(w, IDOK);
        });
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        EXPECT_EQ(dlg.CurrentFilePath(), file);
        EXPECT_EQ(dlg.FileList().GetEntry(dlg.FileList().m_nActiveRow)->tag.strTitle, L"Typed While Recording");
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetLength() >= 1; }, 5000));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(e2e::WaitForTakes(dlg));
    });
    EXPECT_EQ(m_messages.size(), 1u) << m_messages.back();
    EXPECT_TRUE(std::filesystem::exists(PathToUtf8(file)));
    std::filesystem::remove(PathToUtf8(running));
    std::filesystem::remove(PathToUtf8(file));
}
