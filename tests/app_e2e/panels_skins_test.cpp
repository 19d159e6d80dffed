// The main window with each docked panel open, without a skin and in each
// of the six skins: one panel at a time, docked under the window, dressed
// in the skin. With VR_SCREENSHOT_DIR set every state is pictured, and so
// are the small dialogs no menu test pictures (the rename template and
// the program's message box); scripts/screenshot-all runs them.
#include <cstdlib>
#include <set>

#include "app/DlgRenTemplate.h"
#include "app/MainMenu.h"
#include "app/RecOptionPanel.h"
#include "app/SplashWnd.h"
#include "e2e_app.h"
#include "platform/wx/skinkit.h"
#include "tests/ui/window_helpers.h"
#include "ui/DlgMsg.h"

namespace {

class PanelsSkinsTest : public e2e::MainWindowFixture {
protected:
    void TearDown() override {
        SkinKit_Exit();
        e2e::MainWindowFixture::TearDown();
    }
};

bool FileListShown(CVeltriscoRecorderDlg& dlg) { return dlg.m_pFileListDlg && dlg.m_pFileListDlg->IsWindowVisible(); }
bool RecOptionShown(CVeltriscoRecorderDlg& dlg) { return dlg.RecOptionPanel() && dlg.RecOptionPanel()->IsVisible(); }

// The colour near the bottom-right corner of what the screen shows of w.
COLORREF CornerColour(CWnd& w) {
    const wxImage shot = uitest::Screenshot(w.GetWxWindow());
    if (!shot.IsOk()) return 0;
    return uitest::PixelAt(shot, shot.GetWidth() - 4, shot.GetHeight() - 4);
}

// Opens the file list, then the Record Option panel (which sends the file
// list away), pictures each, and closes the panel again. face: the skin's
// face colour, or -1 without a skin. Returns the panels' colours.
std::pair<COLORREF, COLORREF> ShowBothPanels(CVeltriscoRecorderDlg& dlg, const std::string& name, long face) {
    std::pair<COLORREF, COLORREF> colours{0, 0};
    RECT m;
    dlg.GetWindowRect(&m);
    e2e::Click(dlg, IDC_FILELIST);
    EXPECT_TRUE(e2e::WaitFor([&] { return FileListShown(dlg); }, 3000));
    EXPECT_FALSE(RecOptionShown(dlg));
    e2e::Pump(400);  // the slide
    RECT p;
    dlg.m_pFileListDlg->GetWindowRect(&p);
    EXPECT_NEAR(p.left, m.left, 20);
    EXPECT_NEAR(p.top, m.bottom, 40);
    colours.first = CornerColour(*dlg.m_pFileListDlg);
    e2e::Screenshot(("main-" + name + "-filelist").c_str());

    e2e::Click(dlg, IDC_RECOPTION);
    EXPECT_TRUE(e2e::WaitFor([&] { return RecOptionShown(dlg) && !FileListShown(dlg); }, 3000));
    e2e::Pump(400);
    CPrefsDialog& frame = dlg.RecOptionPanel()->Frame();
    frame.GetWindowRect(&p);
    EXPECT_NEAR(p.left, m.left, 20);
    EXPECT_NEAR(p.top, m.bottom, 40);
    colours.second = CornerColour(frame);
    e2e::Screenshot(("main-" + name + "-recoption").c_str());
    e2e::Click(dlg, IDC_RECOPTION);
    EXPECT_TRUE(e2e::WaitFor([&] { return !RecOptionShown(dlg) && !FileListShown(dlg); }, 3000));
    if (face >= 0) {
        EXPECT_LE(uitest::ColorDistance(colours.first, static_cast<COLORREF>(face)), 8)
            << "file list " << uitest::Hex(colours.first) << " " << uitest::Hex(static_cast<COLORREF>(face));
        EXPECT_LE(uitest::ColorDistance(colours.second, static_cast<COLORREF>(face)), 8)
            << "Record Option " << uitest::Hex(colours.second) << " " << uitest::Hex(static_cast<COLORREF>(face));
    }
    return colours;
}

// Pictures a modal dialog that `open` runs, beside the main window, then
// cancels it.
void PictureModal(CVeltriscoRecorderDlg& dlg, const char* name, const std::function<void()>& open) {
    auto previous = CDialog::SetModalHook([&](CDialog& d) {
        e2e::PlaceForPicture(d, dlg);
        e2e::Screenshot(name);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    open();
    CDialog::SetModalHook(previous);
}

}  // namespace

TEST_F(PanelsSkinsTest, WithoutASkinOnePanelAtATimeDocksUnderTheWindow) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(e2e::WaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));
        e2e::Pump(500);
        if (FileListShown(dlg)) e2e::Click(dlg, IDC_FILELIST);
        ShowBothPanels(dlg, "noskin", -1);
        if (!std::getenv("VR_SCREENSHOT_DIR")) return;
        // The small dialogs that no menu item opens by itself.
        PictureModal(dlg, "rename-template", [&] { EditRenameTemplate(&dlg, dlg.m_main); });
        PictureModal(dlg, "message-box", [&] {
            CDlgMsg box(&dlg);
            box.ShowMsg(L"Please stop recording or playing first!", DLGMSG_OK, L"Veltrisco", -1, FALSE);
        });
    });
}

TEST_F(PanelsSkinsTest, EachSkinDressesTheMainWindowAndBothPanels) {
    m_app.m_bEnableSkin = TRUE;
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    ASSERT_TRUE(m_app.LoadSkin(6));
    m_app.m_bSkinLoaded = TRUE;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(e2e::WaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));
        e2e::Pump(500);
        if (FileListShown(dlg)) e2e::Click(dlg, IDC_FILELIST);
        std::set<COLORREF> faces;
        // Light Blue is the skin of the start: the others first, then it.
        std::vector<menucmd::SkinCommand> order;
        for (const menucmd::SkinCommand& k : menucmd::SkinCommands())
            if (k.index != 6) order.push_back(k);
        for (const menucmd::SkinCommand& k : menucmd::SkinCommands())
            if (k.index == 6) order.push_back(k);
        for (const menucmd::SkinCommand& k : order) {
            const std::string name = PathToUtf8(CString(k.text));
            SCOPED_TRACE(name);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(k.id, 0), 0);
            ASSERT_EQ(m_app.m_nSkinIndex, k.index);
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }, 3000));
            const vrwx::SkinDef* skin = vrwx::SkinKitActiveSkin();
            ASSERT_NE(skin, nullptr);
            const COLORREF face = skin->Get(vrwx::SK_FACE);
            faces.insert(face);
            std::string file;
            for (char c : name)
                if (c != ' ') file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ShowBothPanels(dlg, file, static_cast<long>(face));
        }
        EXPECT_EQ(faces.size(), 6u) << "the skins hardly differ";
    });
}
