// The Record Option panel in the running main window: opened by its
// button, every page reached through the tree, stored values shown and
// changes written back, an encoder change reaching the next recording,
// the record source, a changed hot key grabbed, the sensitivity measured.
// (How every page looks in every skin: text_fit_test.)
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <cmath>
#include <map>

#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "ui/DlgMsg.h"
#include "e2e_app.h"
#include "key_free.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/updown.h"
#include "tests/ui/x_input.h"
// X11 last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class RecordOptionTest : public e2e::MainWindowFixture {};

constexpr const wchar_t* kCaptions[] = {L"Record Source",  L"Encoder",         L"WAV/APE/FLAC",    L"MP3",
                                        L"WMA",            L"OGG",             L"Automatic Mode",  L"Silent Detector",
                                        L"File Limitation", L"File Append",    L"HotKey",          L"Advance"};

CPrefsDialog& Frame(CVeltriscoRecorderDlg& dlg) { return dlg.RecOptionPanel()->Frame(); }
// Page i with its window (made, hidden, when it was not yet).
CWnd* Page(CVeltriscoRecorderDlg& dlg, int i) { return dlg.RecOptionPanel()->BuildPage(i); }

// Shows page i through the tree, as a click on its item does.
bool ShowByTree(CVeltriscoRecorderDlg& dlg, int i) {
    CPrefsDialog& f = Frame(dlg);
    f.Tree().SelectItem(f.ItemOf(i));
    return e2e::WaitFor([&] { return f.GetCurrentPage() == i && f.GetPage(i)->IsWindowVisible(); }, 3000);
}

using e2e::Choose;

int Selected(CWnd* page, int id) {
    auto* cb = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
    return cb ? cb->GetCurSel() : -2;
}

void ClickOn(CWnd* page, int id) {
    CWnd* b = page->GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
}

std::string Probe(const std::string& path, const std::string& entries) {
    return e2e::Run("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                    " -of default=noprint_wrappers=1 '" + path + "' 2>&1");
}

using e2e::KeyFree;

}  // namespace

TEST_F(RecordOptionTest, RecOptionButtonShowsThePanelAndTheTreeReachesEveryPage) {
    // For the screenshot script: a skin index (VR_SCREENSHOT_SKIN) pictures
    // the pages in that skin.
    const char* skin = std::getenv("VR_SCREENSHOT_SKIN");
    const bool skinned = skin && *skin && std::getenv("VR_SCREENSHOT_DIR");
    if (skinned && SkinKit_Initialize(nullptr, L"Veltrisco Recorder")) {
        m_app.m_bEnableSkin = TRUE;
        m_app.m_bSkinLoaded = m_app.LoadSkin(std::atoi(skin));
    }
    const std::string prefix = skinned ? "recoption-skin" + std::string(skin) + "-" : "recoption-";
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel(), nullptr);
        CPrefsDialog& f = Frame(dlg);
        EXPECT_FALSE(f.IsWindowVisible());
        e2e::Click(dlg, IDC_RECOPTION);
        ASSERT_TRUE(e2e::WaitFor([&] { return f.IsWindowVisible() != FALSE; }, 3000));
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_REC_OPTION);
        // Docked under the main window once it has slid in.
        ASSERT_TRUE(e2e::WaitFor([&] { return !dlg.PanelsSliding(); }, 3000));
        RECT m, p;
        dlg.GetWindowRect(&m);
        f.GetWindowRect(&p);
        EXPECT_NEAR(p.top, m.bottom, 40);
        EXPECT_NEAR(p.left, m.left, 20);
        ASSERT_EQ(f.GetPageCount(), 12);
        EXPECT_EQ(f.GetCurrentPage(), 0);
        EXPECT_EQ(f.Tree().GetCount(), 12u);
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f.Tree().GetItemText(f.ItemOf(i)), CString(kCaptions[i]));
            EXPECT_TRUE(ShowByTree(dlg, i));
            EXPECT_EQ(f.GetDlgItemText(IDC_PREFS_CAPTION), CString(kCaptions[i]));
            // The tree keeps the keys, the page does not take them.
            {
                GtkWidget* top = static_cast<GtkWidget*>(wxGetTopLevelParent(f.Tree().GetWxWindow())->GetHandle());
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
                GtkWidget* tree = static_cast<GtkWidget*>(f.Tree().GetWxWindow()->GetHandle());
                EXPECT_TRUE(focus && (focus == tree || gtk_widget_is_ancestor(focus, tree))) << "the focus left the tree";
            }
            for (int j = 0; j < 12; ++j) {
                if (j != i) {
                    EXPECT_FALSE(f.GetPage(j)->IsWindowVisible()) << j;
                }
            }
            const std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i);
            e2e::Screenshot(name.c_str());
        }
        // The file list pushes the panel away, and Close hides it.
        // (Each panel slides out before it hides, and the next slides in after.)
        e2e::Click(dlg, IDC_FILELIST);
        EXPECT_TRUE(e2e::WaitFor([&] { return f.IsWindowVisible() == FALSE; }, 3000));
        e2e::Click(dlg, IDC_RECOPTION);
        EXPECT_TRUE(e2e::WaitFor([&] { return f.IsWindowVisible() != FALSE; }, 3000));
        EXPECT_FALSE(dlg.FileListPanel()->IsWindowVisible());
        f.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(e2e::WaitFor([&] { return f.IsWindowVisible() == FALSE; }, 3000));
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_NONE);
        e2e::Click(dlg, IDC_RECOPTION);  // shown again at the next start
    });
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("ShowFileListOrRecOptionDlg=1"), std::string::npos);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        EXPECT_TRUE(e2e::WaitFor([&] { return Frame(dlg).IsWindowVisible() != FALSE; }, 3000));
    });
    if (m_app.m_bSkinLoaded) SkinKit_Exit();
}

// Whether the keyboard focus of the frame's window is the tree (or inside it).
bool TreeHasFocus(CPrefsDialog& f) {
    GtkWidget* top = static_cast<GtkWidget*>(wxGetTopLevelParent(f.Tree().GetWxWindow())->GetHandle());
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    GtkWidget* tree = static_cast<GtkWidget*>(f.Tree().GetWxWindow()->GetHandle());
    return focus && (focus == tree || gtk_widget_is_ancestor(focus, tree));
}

TEST_F(RecordOptionTest, ArrowKeysInThePageTreeWalkThroughEveryPageAndTheFocusStaysInTheTree) {
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"DEVIOR", L"SKINKIT"));
        CPrefsDialog& f = Frame(dlg);
        e2e::Click(dlg, IDC_RECOPTION);
        ASSERT_TRUE(e2e::WaitFor([&] { return f.IsWindowVisible() != FALSE && !dlg.PanelsSliding(); }, 3000));
        // In a skin, as the program starts.  The pointer clicks the first
        // item: the frame's window takes the keyboard and the tree the focus.
        // The main window took the keyboard as the panel opened; on the
        // display no window manager hands it to the window clicked, so the
        // test does, and waits until the display has done it before a key.
        wxTreeCtrl* tree = f.Tree().Tree();
        ASSERT_NE(tree, nullptr);
        wxRect item;
        ASSERT_TRUE(tree->GetBoundingRect(tree->GetFirstVisibleItem(), item, true));
        const wxPoint at = tree->ClientToScreen(item.GetPosition() + wxPoint(item.width / 2, item.height / 2));
        uitest::XInput x;
        x.Click(at.x, at.y);
        GtkWidget* top = static_cast<GtkWidget*>(wxGetTopLevelParent(tree)->GetHandle());
        ASSERT_TRUE(uitest::GiveKeyboard(top));
        ASSERT_TRUE(e2e::WaitFor([&] { return TreeHasFocus(f) && tree->HasFocus(); }, 3000));
        ASSERT_EQ(f.GetCurrentPage(), 0);
        // Down through every page, one key at a time: each key moves one
        // item, so a key that went to a page stops the walk.  The frame
        // gets the keyboard again before each key (the main window may take
        // it back at a moment the test does not see); where the keys go
        // inside the frame is the check.
        const int n = f.GetPageCount();
        for (int want = 1; want < n; ++want) {
            SCOPED_TRACE(want);
            ASSERT_TRUE(uitest::GiveKeyboard(top));
            x.Key(XK_Down);
            ASSERT_TRUE(e2e::WaitFor([&] { return f.GetCurrentPage() == want && f.GetPage(want)->IsWindowVisible(); },
                                     3000));
            EXPECT_TRUE(TreeHasFocus(f)) << "the focus left the tree";
        }
        // A key past the last item and a quick run of keys back up, as a
        // held key sends them, end on the first page.
        ASSERT_TRUE(uitest::GiveKeyboard(top));
        x.Key(XK_Down);
        for (int i = 1; i < n; ++i) x.Key(XK_Up);
        EXPECT_TRUE(e2e::WaitFor([&] { return f.GetCurrentPage() == 0 && f.GetPage(0)->IsWindowVisible(); }, 3000))
            << f.GetCurrentPage();
        EXPECT_TRUE(TreeHasFocus(f)) << "the focus left the tree";
        // Past the first item and down again: the tree still has the keys.
        ASSERT_TRUE(uitest::GiveKeyboard(top));
        x.Key(XK_Up);
        x.Key(XK_Down);
        EXPECT_TRUE(e2e::WaitFor([&] { return f.GetCurrentPage() == 1 && f.GetPage(1)->IsWindowVisible(); }, 3000))
            << f.GetCurrentPage();
        EXPECT_TRUE(TreeHasFocus(f)) << "the focus left the tree";
    });
    SkinKit_Exit();
}

TEST_F(RecordOptionTest, PagesShowStoredValuesAndWriteChangesBackAtExit) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder,
                     "[EncodeMP3]\nSPS=22050\nChannels=2\nJointStereo=1\nBitRateMin=64\n"
                     "[AutoFileLitmation]\nEnableLimitation=1\nTypeSize=0\nTypeTime=1\nLimitaionTime=321\n"
                     "[AutoSilentDetector]\nSensitivity=555\nAutoNewRec=1\n"
                     "[Advance]\nFilterHighPass=1\nFilterHighPassNum=47900\n");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECOPTION);
        CWnd* mp3 = Page(dlg, 3);
        EXPECT_EQ(Selected(mp3, 1026), 4);  // 22050 Hz
        EXPECT_EQ(Selected(mp3, 1044), 2);  // Joint Stereo
        EXPECT_EQ(dynamic_cast<CComboBox*>(mp3->GetDlgItem(1033))->GetCount(), 13);
        EXPECT_EQ(dynamic_cast<CComboBox*>(mp3->GetDlgItem(1033))->GetLBText(Selected(mp3, 1033)),
                  CString(L" 64Kbps"));

        CWnd* limit = Page(dlg, 8);
        EXPECT_EQ(limit->GetDlgItemText(1094), CString(L"321"));
        EXPECT_TRUE(limit->GetDlgItem(1094)->IsWindowEnabled());
        EXPECT_FALSE(limit->GetDlgItem(1092)->IsWindowEnabled());
        // A limit of 0 is refused with the range message and not stored.
        limit->SetDlgItemText(1094, L"0");
        EXPECT_EQ(dlg.Pages().fileLimitation.LimitaionTime, 321u);
        ASSERT_FALSE(m_systemBoxes.Boxes().empty());
        EXPECT_EQ(m_systemBoxes.Boxes().back().text, std::wstring(L"Please enter an integer between 1 and 90000000."));
        limit->SetDlgItemText(1094, L"900");
        EXPECT_EQ(dlg.Pages().fileLimitation.LimitaionTime, 900u);

        CWnd* silent = Page(dlg, 7);
        EXPECT_EQ(silent->GetDlgItemText(1208), CString(L"555"));
        EXPECT_FALSE(silent->GetDlgItem(1059)->IsWindowEnabled());
        EXPECT_TRUE(silent->GetDlgItem(1061)->IsWindowEnabled());
        silent->SetDlgItemText(1208, L"1500");  // shown as 1000 with the range message
        EXPECT_EQ(dlg.Pages().silentDetector.Sensitivity, 1000);
        EXPECT_EQ(silent->GetDlgItemText(1208), CString(L"1000"));
        silent->CheckDlgButton(1053, BST_CHECKED);
        ClickOn(silent, 1053);  // "Stop recording after" clears the other
        EXPECT_EQ(dlg.Pages().silentDetector.AutoNewRec, 0);
        EXPECT_FALSE(silent->GetDlgItem(1061)->IsWindowEnabled());

        CWnd* adv = Page(dlg, 11);
        EXPECT_EQ(adv->GetDlgItemText(1035), CString(L"47900"));
        EXPECT_TRUE(adv->GetDlgItem(1035)->IsWindowEnabled());
        EXPECT_FALSE(adv->GetDlgItem(1039)->IsWindowEnabled());

        CWnd* wav = Page(dlg, 2);
        Choose(wav, 1026, 3);  // 16000 Hz
        Choose(wav, 1046, 8);  // FLAC level 8
        ASSERT_TRUE(ShowByTree(dlg, 1));
        EXPECT_EQ(Page(dlg, 1)->GetDlgItemText(1125), CString(L"16000Hz 16Bit Stereo\r\nAPE Compression Level: Normal"));
    });
    const std::string ini = e2e::ReadText(Folder() + "config.ini");
    for (const char* line : {"LimitaionTime=900", "Sensitivity=1000", "AutoStopRec=1", "AutoNewRec=0",
                             "CompressionLevelFlac=8"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_NE(ini.find("SPS=16000"), std::string::npos) << ini;
}

// The Advance page's frequency arrows show two arrows and no number; each
// step moves the frequency by 100 in its direction, from 48000 up to 100
// and from 100 down to 48000, from any value and as often as asked:
// through the page's handler (steps of any size, as a held arrow gives)
// and through clicks on the arrows of a page just opened.
TEST_F(RecordOptionTest, AdvanceFrequencyArrowsStepByAHundredAndWrapFromAnyValue) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder,
                     "[Advance]\nFilterAutoSettings=0\nFilterHighPass=1\nFilterLowPass=1\n");
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECOPTION);
        ASSERT_TRUE(e2e::WaitFor([&] { return Frame(dlg).IsWindowVisible() && !dlg.PanelsSliding(); }, 3000));
        ASSERT_TRUE(ShowByTree(dlg, 11));
        CWnd* adv = Page(dlg, 11);
        CRecOption_Advance& s = dlg.Pages().advance;
        auto* highArrows = dynamic_cast<vrwx::UpDownArrows*>(adv->GetDlgItem(1036)->GetWxWindow());
        auto* lowArrows = dynamic_cast<vrwx::UpDownArrows*>(adv->GetDlgItem(1040)->GetWxWindow());
        ASSERT_TRUE(highArrows && lowArrows) << "the up-down controls are not arrows of their own";

        // Clicks on a fresh page: the high pass stands at 800, the low
        // pass at 19500.
        uitest::XInput x;
        auto click = [&](vrwx::UpDownArrows* a, int direction, UINT& freq, UINT want) {
            const wxPoint at = a->ClientToScreen(a->ArrowCentre(direction));
            x.ClickSlowly(at.x, at.y);
            EXPECT_TRUE(e2e::WaitFor([&] { return freq == want; }, 3000)) << freq << " for " << want;
        };
        EXPECT_EQ(adv->GetDlgItemText(1035), CString(L"800"));
        for (UINT want = 700; want >= 100; want -= 100) click(highArrows, -1, s.FilterHighPassNum, want);
        click(highArrows, -1, s.FilterHighPassNum, 48000);
        click(highArrows, +1, s.FilterHighPassNum, 100);
        click(highArrows, +1, s.FilterHighPassNum, 200);
        EXPECT_EQ(adv->GetDlgItemText(1035), CString(L"200"));
        click(lowArrows, +1, s.FilterLowPassNum, 19600);
        click(lowArrows, -1, s.FilterLowPassNum, 19500);
        click(lowArrows, -1, s.FilterLowPassNum, 19400);
        EXPECT_EQ(adv->GetDlgItemText(1039), CString(L"19400"));

        // The page's handler, with the step the control reports.
        struct Step {
            UINT from;
            int delta;
            UINT to;
        };
        const Step steps[] = {{47900, +1, 48000}, {48000, +1, 100}, {100, -1, 48000},
                              {300, -5, 100},     {800, -1, 700},   {47950, +20, 100}};
        for (const Step& st : steps) {
            s.FilterHighPassNum = st.from;
            NMUPDOWN nm;
            nm.hdr.hwndFrom = adv->GetDlgItem(1036)->GetSafeHwnd();
            nm.hdr.idFrom = 1036;
            nm.hdr.code = UDN_DELTAPOS;
            nm.iPos = 1;
            nm.iDelta = st.delta;
            adv->SendMessage(WM_NOTIFY, 1036, reinterpret_cast<LPARAM>(&nm));
            EXPECT_EQ(s.FilterHighPassNum, st.to) << st.from << " by " << st.delta;
            EXPECT_EQ(adv->GetDlgItemText(1035), CString::FormatNew(L"%u", st.to)) << st.from << " by " << st.delta;
        }
    });
}

// The pages' windows are made only when shown: a run that never opens the
// panel loads, settles and saves every page's settings exactly as a run
// that made every page (the Record Source page's default device, the MP3
// page's MPEG version, the OGG page's bit rates, WMA's constant bit rate).
TEST_F(RecordOptionTest, PagesNeverShownSettleAndSaveTheirSettingsAsShownPagesDo) {
    const std::string stored =
        "[EncodeMP3]\nSPS=22050\nMPEG=1\nBitRateMin=64\n"
        "[EncodeWMA]\nVBR=1\n"
        "[EncodeOGG]\nSPS=32000\nChannels=1\n"
        "[AutoSilentDetector]\nSensitivity=555\n"
        "[HotKey]\nVirKeyRecord=84\n";
    std::string saved[2];
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "every page made" : "no page made");
        e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder, stored);
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            CPrefsDialog& f = Frame(dlg);
            ASSERT_EQ(f.GetPageCount(), 12);
            EXPECT_FALSE(f.HasWindow());
            for (int i = 0; i < f.GetPageCount(); ++i) {
                EXPECT_FALSE(f.GetPage(i)->HasWindow()) << i;
                if (made) {
                    EXPECT_NE(Page(dlg, i), nullptr) << i;
                }
            }
            EXPECT_FALSE(f.IsWindowVisible());
        });
        saved[made ? 1 : 0] = e2e::ReadText(Folder() + "config.ini");
    }
    EXPECT_EQ(saved[0], saved[1]);
    for (const char* line : {"MPEG=2", "BitRateMin=64", "Sensitivity=555", "VirKeyRecord=84"})
        EXPECT_NE(saved[0].find(line), std::string::npos) << line << "\n" << saved[0];
    EXPECT_EQ(saved[0].find("RecordDeviceIdx=-1"), std::string::npos) << saved[0];
}

TEST_F(RecordOptionTest, EncoderChangesReachTheNextRecording) {
    e2e::SoundForRecorder sound;
    std::vector<std::string> files;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // WAV: 22050 Hz, 8 bits, mono.
        CWnd* wav = Page(dlg, 2);
        Choose(wav, 1026, 4);
        Choose(wav, 1042, 0);
        Choose(wav, 1044, 0);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        files.push_back(PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow)));
        e2e::Pump(1200);
        e2e::Click(dlg, IDC_STOP);

        // MP3 by the File Append page's type: 32000 Hz, mono, 48 kbit/s.
        Choose(Page(dlg, 9), 1137, 1);
        CWnd* mp3 = Page(dlg, 3);
        Choose(mp3, 1026, 6);
        Choose(mp3, 1044, 0);
        Choose(mp3, 1033, 2);  // 48 in the MPEG-1 table
        EXPECT_EQ(dlg.Pages().encoderMp3.BitRateMin, 48);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        files.push_back(PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow)));
        e2e::Pump(1500);
        e2e::Click(dlg, IDC_STOP);

        // FLAC at 48000 Hz, level 0.
        Choose(Page(dlg, 9), 1137, 5);
        Choose(Page(dlg, 2), 1046, 0);
        Choose(Page(dlg, 2), 1026, 8);  // 48000 Hz
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        files.push_back(PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow)));
        e2e::Pump(1200);
        e2e::Click(dlg, IDC_STOP);

        // OGG: constant 96 kbit/s at 22050 Hz stereo.
        Choose(Page(dlg, 9), 1137, 2);
        CWnd* ogg = Page(dlg, 5);
        Choose(ogg, 1026, 4);
        ClickOn(ogg, 1111);  // CBR: only the nominal list
        EXPECT_FALSE(ogg->GetDlgItem(1033)->IsWindowEnabled());
        EXPECT_TRUE(ogg->GetDlgItem(1121)->IsWindowEnabled());
        auto* nom = dynamic_cast<CComboBox*>(ogg->GetDlgItem(1121));
        ASSERT_NE(nom, nullptr);
        const int entry = nom->FindStringExact(-1, L" 96Kbps");
        ASSERT_GE(entry, 0);
        Choose(ogg, 1121, entry);
        EXPECT_EQ(dlg.Pages().encoderOgg.EncodeMethod, 2);
        EXPECT_EQ(dlg.Pages().encoderOgg.BitRateNom, 96);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        files.push_back(PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow)));
        e2e::Pump(1500);
        e2e::Click(dlg, IDC_STOP);
    });
    ASSERT_EQ(files.size(), 4u);
    const std::string o = Probe(files[3], "stream=sample_rate,channels,bit_rate");
    EXPECT_NE(o.find("sample_rate=22050"), std::string::npos) << o;
    EXPECT_NE(o.find("channels=2"), std::string::npos) << o;
    EXPECT_NE(o.find("bit_rate=96000"), std::string::npos) << o;
    const std::string w = Probe(files[0], "stream=sample_rate,channels,sample_fmt");
    EXPECT_NE(w.find("sample_rate=22050"), std::string::npos) << w;
    EXPECT_NE(w.find("channels=1"), std::string::npos) << w;
    EXPECT_NE(w.find("sample_fmt=u8"), std::string::npos) << w;
    const std::string m = Probe(files[1], "stream=sample_rate,channels,bit_rate");
    EXPECT_NE(m.find("sample_rate=32000"), std::string::npos) << m;
    EXPECT_NE(m.find("channels=1"), std::string::npos) << m;
    EXPECT_NE(m.find("bit_rate=48000"), std::string::npos) << m;
    const std::string fl = Probe(files[2], "stream=sample_rate,channels");
    EXPECT_NE(fl.find("sample_rate=48000"), std::string::npos) << fl;
}

TEST_F(RecordOptionTest, AHotKeyChangedOnItsPageIsGrabbedAndTheOldOneReleased) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        EXPECT_FALSE(KeyFree(d, XK_r));  // the default Record key is held
        EXPECT_TRUE(KeyFree(d, XK_t));
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(10), nullptr);
        CPageHotkey& page = dlg.RecOptionPanel()->HotkeyPage();
        // The chooser: Record's key becomes Ctrl+Alt+T; a first try on
        // Stop's key is refused and the dialog stays open.
        bool refusedStayedOpen = false;
        auto prev = CDialog::SetModalHook([&](CDialog& c) {
            auto& hk = static_cast<CDlgHotKeySettings&>(c);
            EXPECT_EQ(hk.m_cbModifier.GetCurSel(), 2);
            EXPECT_EQ(hk.m_cbKey.GetLBText(hk.m_cbKey.GetCurSel()), CString(L"R"));
            hk.m_cbKey.SetCurSel(prefs::KeyEntry('S'));
            hk.SendMessage(WM_COMMAND, MAKEWPARAM(1202, CBN_SELCHANGE), 0);
            hk.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            refusedStayedOpen = hk.IsWindowVisible() != FALSE;
            hk.m_cbKey.SetCurSel(prefs::KeyEntry('T'));
            hk.SendMessage(WM_COMMAND, MAKEWPARAM(1202, CBN_SELCHANGE), 0);
            hk.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        page.OnChange(HOTKEY_RECORD);
        CDialog::SetModalHook(prev);
        EXPECT_TRUE(refusedStayedOpen);
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.front(), "The Hot Key has been registered!");
        EXPECT_EQ(dlg.Pages().hotkey.VirKeyRecord, 'T');
        EXPECT_EQ(page.GetDlgItemText(1188), CString(L"Ctrl + Alt + T"));
        CString tip;
        dlg.RecordButton().GetToolTip().GetText(tip, &dlg.RecordButton());
        EXPECT_EQ(tip, CString(L"Record (Ctrl+Alt+T)"));
        EXPECT_FALSE(KeyFree(d, XK_t));
        EXPECT_TRUE(KeyFree(d, XK_r));
    });
    XCloseDisplay(d);
    EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find("VirKeyRecord=84"), std::string::npos);
}

TEST_F(RecordOptionTest, AStoredModifierOfZeroIsRegisteredAsCtrlAlt) {
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder, "[HotKey]\nModKeyRecord=0\n");
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(10), nullptr);
        EXPECT_EQ(dlg.RecOptionPanel()->HotkeyPage().GetDlgItemText(1188), CString(L"Ctrl + Alt + R"));
        EXPECT_FALSE(KeyFree(d, XK_r));  // held with Ctrl+Alt
        // The bare key is left to everyone else.
        static bool refused;
        refused = false;
        XSync(d, False);
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadAccess) refused = true;
            return 0;
        });
        const KeyCode k = XKeysymToKeycode(d, XK_r);
        XGrabKey(d, k, 0, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        XUngrabKey(d, k, 0, DefaultRootWindow(d));
        XSync(d, False);
        XSetErrorHandler(old);
        EXPECT_FALSE(refused);
    });
    XCloseDisplay(d);
}

TEST_F(RecordOptionTest, SensitivityIsMeasuredFromTheInputAndExitStopsTheMeasurement) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(7), nullptr);
        CPageSilentDetector& page = dlg.RecOptionPanel()->SilentPage();
        // Exit while the measurement runs.
        auto prev = CDialog::SetModalHook([&](CDialog& c) {
            c.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // Start Detecting
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.MeasuringLevel() != FALSE; }, 3000));
            c.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // Exit
        });
        const int before = dlg.Pages().silentDetector.Sensitivity;
        page.OnEasySet();
        EXPECT_FALSE(dlg.MeasuringLevel());
        EXPECT_EQ(dlg.Pages().silentDetector.Sensitivity, before);
        e2e::Pump(600);
        EXPECT_FALSE(dlg.MeasuringLevel());

        // A whole measurement of the tone.
        CDialog::SetModalHook([&](CDialog& c) {
            c.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            e2e::WaitFor([&] { return static_cast<CDlgEasySetSilentSV&>(c).m_nSensitivity != 0; }, 15000);
        });
        page.OnEasySet();
        CDialog::SetModalHook(prev);
        const int s = dlg.Pages().silentDetector.Sensitivity;
        EXPECT_GT(s, 800) << "the tone's level";
        EXPECT_LE(s, 999);
        EXPECT_EQ(page.GetDlgItemText(1208), CString::FormatNew(L"%d", s));
        EXPECT_FALSE(dlg.MeasuringLevel());
    });
}

TEST_F(RecordOptionTest, TheChosenSourceIsRecorded) {
    // The sine source chosen on the Record Source page: the recording holds
    // its 440 Hz, whichever sound path runs.
    std::string recorded;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        // The restart shows a progress box of 20 steps until the monitor is back.
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
        std::vector<std::pair<bool, int>> boxes;  // shown, upper end of the range
        struct Observe {
            CProgressBox::Observer previous;
            ~Observe() { CProgressBox::SetObserver(previous); }
        } observe{CProgressBox::SetObserver([&](CDlgProgress& box, bool made) {
            int lower = 0, upper = 0;
            box.m_progress.GetRange(lower, upper);
            if (made) boxes.emplace_back(box.IsWindowVisible() != FALSE, upper);
        })};
        auto boxShown = [] {
            for (wxWindow* w : wxTopLevelWindows)
                if (w->IsShown() && w->GetLabel() == "Please Wait...") return true;
            return false;
        };
        if (CVeltriscoRecorderApp::IsVista()) {
            Choose(&page, 1026, 0);  // Normal Mode
            EXPECT_TRUE(page.m_cbDevice.IsWindowEnabled());
        }
        int sine = -1;
        for (int i = 0; i < page.m_cbDevice.GetCount(); ++i)
            if (page.m_cbDevice.GetLBText(i).Find(L"ine") >= 0) sine = i;
        ASSERT_GE(sine, 0) << "no sine source in the list";
        Choose(&page, 1025, sine);
        EXPECT_EQ(dlg.Pages().recSource.RecordDeviceIdx, sine);
        // The monitor comes back by the heartbeat, without a loop of the page's own.
        EXPECT_TRUE(e2e::WaitFor([&] { return !page.Restart().Waiting(); }, 6000));
        ASSERT_FALSE(boxes.empty()) << "no progress box";
        EXPECT_TRUE(boxes[0].first);
        EXPECT_EQ(boxes[0].second, 20);
        EXPECT_FALSE(boxShown());
        // The monitor follows the choice: the level display shows the sine.
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Display().m_fPeakL > 0.1f; }, 5000)) << dlg.Display().m_fPeakL;
        // The harness's sine source keeps a fixed latency of two seconds and
        // hands its sound over in bursts that long: a recording shorter than
        // the gap between two bursts could hold nothing. A second's wait
        // puts a burst inside the take.
        e2e::Pump(1000);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        recorded = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
        e2e::Pump(1500);
        e2e::Click(dlg, IDC_STOP);
    });
    const std::vector<short> pcm = e2e::DecodeToMono(recorded);
    ASSERT_GT(pcm.size(), 44100u / 2) << recorded;
    // Zero crossings over the second half.
    const size_t frames = pcm.size();
    size_t crossings = 0;
    for (size_t i = frames / 2 + 1; i < frames; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++crossings;
    const double hz = crossings / 2.0 / ((frames - frames / 2) / 44100.0);
    EXPECT_NEAR(hz, 440.0, 20.0) << "the recording does not hold the sine";
}

TEST_F(RecordOptionTest, TheVolumeSliderReachesFullVolumeAndFollowsTheServer) {
    // The default sink's volume as the server counts it (65536 = 100 %).
    auto sinkVolume = [] {
        const std::string v = e2e::Run("pactl get-sink-volume vr_null");
        const size_t digit = v.find_first_of("0123456789");
        return digit == std::string::npos ? -1 : std::atoi(v.c_str() + digit);
    };
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Run("pactl set-sink-volume vr_null 50%");
        EXPECT_TRUE(e2e::WaitFor([&] { return std::abs(dlg.VolumeFader().GetPos() - 128) <= 2; }, 3000))
            << dlg.VolumeFader().GetPos();
        dlg.VolumeFader().SetPos(255);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(dlg.VolumeFader().GetSafeHwnd()));
        if (CVeltriscoRecorderApp::IsVista()) {
            // The endpoint path: the slider's top is the endpoint's full volume.
            EXPECT_TRUE(e2e::WaitFor([&] { return sinkVolume() == 65536; }, 3000)) << sinkVolume();
        } else {
            // The mixer path keeps its scale: 65280 of 65535.
            EXPECT_TRUE(e2e::WaitFor([&] { return sinkVolume() >= 65200; }, 3000)) << sinkVolume();
        }
    });
    e2e::Run("pactl set-sink-volume vr_null 100%");
}

TEST_F(RecordOptionTest, TheWmaPageOffersTheCataloguesRatesAndItsChoiceIsRecorded) {
    e2e::SoundForRecorder sound;
    std::string file;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(dlg.WmaLoaded()) << "the WMA library did not load";
        CWnd* wma = Page(dlg, 4);
        auto* list = dynamic_cast<CComboBox*>(wma->GetDlgItem(1123));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->GetCount(), 0) << "no bit rates for 44100 Hz stereo";
        // The encoder writes constant bit rates only: VBR is never offered,
        // and the box says why.
        auto& vbr = static_cast<CPageEncoderWMA*>(wma)->m_chkVbr;
        EXPECT_FALSE(vbr.IsWindowEnabled());
        EXPECT_EQ(dlg.Pages().encoderWma.VBR, 0);
        CString tip;
        vbr.GetToolTip().GetText(tip, &vbr);
        EXPECT_NE(tip.Find(L"constant bit rates only"), -1) << PathToUtf8(tip);
        const int count = list->GetCount();
        // Choosing 11025 Hz leaves only mono; the lists are filled anew, not grown.
        Choose(wma, 1026, 1);
        EXPECT_EQ(dynamic_cast<CComboBox*>(wma->GetDlgItem(1044))->GetCount(), 1);
        EXPECT_EQ(dlg.Pages().encoderWma.Channel, 1);
        Choose(wma, 1026, 5);  // back to 44100 Hz
        Choose(wma, 1044, 1);  // stereo
        EXPECT_EQ(list->GetCount(), count);
        const int entry = list->FindStringExact(-1, L"   64Kbps");
        ASSERT_GE(entry, 0) << "64 kbit/s is not offered";
        Choose(wma, 1123, entry);
        EXPECT_EQ(dlg.Pages().encoderWma.BitRate, 64);
        Choose(Page(dlg, 9), 1137, 0);  // WMA files
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        file = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
        e2e::Pump(1500);
        e2e::Click(dlg, IDC_STOP);
    });
    const std::string p = Probe(file, "stream=codec_name,sample_rate,channels,bit_rate");
    EXPECT_NE(p.find("sample_rate=44100"), std::string::npos) << p;
    EXPECT_NE(p.find("channels=2"), std::string::npos) << p;
    EXPECT_NE(p.find("bit_rate=64000"), std::string::npos) << p;
}

TEST_F(RecordOptionTest, TheOggPagesListsCarryTheirTooltips) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        auto* ogg = static_cast<CPageEncoderOGG*>(Page(dlg, 5));
        const struct {
            CEasyComboBox& list;
            const wchar_t* tip;
        } lists[] = {{ogg->m_cbRate, L"Sampling Rate"},
                     {ogg->m_cbMin, L"Minimum Bitrate"},
                     {ogg->m_cbNom, L"Nominal Bitrate"},
                     {ogg->m_cbMax, L"Maximum Bitrate"}};
        for (const auto& l : lists) {
            CString tip;
            l.list.GetToolTip().GetText(tip, &l.list);
            EXPECT_EQ(tip, CString(l.tip));
        }
    });
}
