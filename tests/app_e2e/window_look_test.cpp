// What the screen shows of the windows: in no skin and in every skin, read
// from its pixels, the etched lines, the About box's links, a disabled
// drop-down list, the Record Source page's list of lines to tick on the
// older sound path, and every window made before a skin change in the new
// skin's colours; and a box about a folder thousands of characters long,
// inside the monitor with its OK button on it.
#include <wx/statline.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "e2e_app.h"
#include "platform/wx/sysmsgbox.h"
#include "skins.h"
#include "tests/platform_system/temp_dir.h"
#include "tests/ui/window_helpers.h"

namespace {

class SkinLookTest : public e2e::SkinnedMainWindowFixture {};

using uitest::ColorDistance;
using uitest::InkContrast;
using uitest::MostCommonColour;
using uitest::PixelAt;

// The etched lines a window shows, top to bottom.
std::vector<wxWindow*> LinesOf(wxWindow* w) {
    std::vector<wxWindow*> lines;
    std::function<void(wxWindow*)> find = [&](wxWindow* p) {
        for (wxWindow* c : p->GetChildren()) {
            if (c->IsTopLevel() || !c->IsShownOnScreen()) continue;
            if (dynamic_cast<wxStaticLine*>(c)) lines.push_back(c);
            find(c);
        }
    };
    find(w);
    std::sort(lines.begin(), lines.end(),
              [](wxWindow* a, wxWindow* b) { return a->GetScreenPosition().y < b->GetScreenPosition().y; });
    return lines;
}

// How a line shows on the screen against the window's face: the number of
// its columns whose strongest pixel stands out less than 1.8:1 (none when
// the whole line shows).
int FaintColumns(wxWindow* top, wxWindow* line) {
    const wxImage shot = uitest::Screenshot(top);
    const COLORREF face = MostCommonColour(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    wxRect r = line->GetScreenRect();
    r.Offset(-top->GetScreenPosition());
    int faint = 0;
    for (int x = r.x; x < r.GetRight() + 1; ++x) {
        double best = 1;
        for (int y = r.y; y < r.GetBottom() + 1; ++y)
            best = std::max(best, vrwx::ContrastRatio(PixelAt(shot, x, y), face));
        if (best < 1.8) ++faint;
    }
    return r.width > 0 ? faint : -1;
}

int Top(CWnd& w, int id) { return w.GetDlgItem(id)->GetWxWindow()->GetScreenPosition().y; }
int Bottom(CWnd& w, int id) {
    wxWindow* c = w.GetDlgItem(id)->GetWxWindow();
    return c->GetScreenPosition().y + c->GetSize().y;
}

struct LineCase {
    const char* window;
    size_t lines;         // etched lines the window shows
    int above, below;     // the new line lies between these controls
};

// Opens a modal dialog by a menu command or a button and runs look in it.
void InDialog(CVeltriscoRecorderDlg& dlg, UINT command, bool button, const std::function<void(CDialog&)>& look) {
    bool seen = false;
    auto prev = CDialog::SetModalHook([&](CDialog& d) {
        seen = true;
        // Beside the main window it is centred on: the main window comes to
        // the front once after the start, and no window manager keeps a
        // dialog above it here.
        e2e::PlaceForPicture(d, dlg);
        look(d);
    });
    if (button)
        e2e::Click(dlg, command);
    else
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    CDialog::SetModalHook(prev);
    EXPECT_TRUE(seen) << "the dialog did not open";
}

}  // namespace

// The About box's separator, the wizard's line over its buttons, the Record
// Source page's line between its two lists and the Advance page's line
// over its four check boxes, drawn as the schedule dialog's two lines are.
TEST_F(SkinLookTest, EveryEtchedLineShowsInEverySkin) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CPrefsDialog& f = dlg.RecOptionPanel()->Frame();
        ASSERT_TRUE(ShowRecordOption(dlg));
        InEverySkin(dlg, [&](const e2e::SkinChoice&) {
            auto check = [&](CWnd& window, const LineCase& c) {
                SCOPED_TRACE(c.window);
                wxWindow* top = wxGetTopLevelParent(window.GetWxWindow());
                const std::vector<wxWindow*> lines = LinesOf(top);
                ASSERT_EQ(lines.size(), c.lines);
                for (wxWindow* line : lines)
                    EXPECT_EQ(FaintColumns(top, line), 0) << "a line at " << line->GetScreenPosition().y;
                if (c.above) {
                    const auto it = std::find_if(lines.begin(), lines.end(), [&](wxWindow* l) {
                        return l->GetScreenPosition().y >= Bottom(window, c.above) &&
                               l->GetScreenPosition().y + l->GetSize().y <= Top(window, c.below);
                    });
                    EXPECT_NE(it, lines.end()) << "no line between the controls " << c.above << " and " << c.below;
                }
            };
            InDialog(dlg, ID_HELP_ABOUT, false, [&](CDialog& d) { check(d, {"About", 1, 1073, 1076}); });
            // The wizard opens on the Record Source page, which has its own line.
            InDialog(dlg, IDC_RECWIZARD, true, [&](CDialog& d) { check(d, {"Record Wizard", 2, 1206, IDOK}); });
            InDialog(dlg, ID_TOOLS_SCHEDULE, false, [&](CDialog& d) { check(d, {"Recording Schedule", 2, 0, 0}); });
            for (const auto& [page, c] : {std::pair{0, LineCase{"Record Source", 1, 1026, 1021}},
                                          std::pair{11, LineCase{"Advance", 1, 1038, 1203}}}) {
                ASSERT_TRUE(ShowPage(f, page));
                check(*f.GetPage(page), c);
            }
        });
    });
}

// The links keep their blue where it reads, and take a light colour where
// the skin's face is dark: 4.5:1 in every skin.
TEST_F(SkinLookTest, TheAboutBoxsLinksReadInEverySkin) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        InEverySkin(dlg, [&](const e2e::SkinChoice& skin) {
            InDialog(dlg, ID_HELP_ABOUT, false, [&](CDialog& d) {
                const wxImage shot = uitest::Screenshot(d.GetWxWindow());
                const COLORREF face = MostCommonColour(shot, wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
                const bool blueReads = vrwx::ContrastRatio(RGB(0, 0, 255), face) >= 4.5;
                for (int id : {1074, 1077}) {
                    SCOPED_TRACE(id);
                    CWnd* link = d.GetDlgItem(id);
                    ASSERT_NE(link, nullptr);
                    if (!link->IsWindowVisible()) continue;
                    wxRect r = link->GetWxWindow()->GetScreenRect();
                    r.Offset(-d.GetWxWindow()->GetScreenPosition());
                    COLORREF ink = 0;
                    EXPECT_GE(InkContrast(shot, r, &ink), 4.5) << uitest::Hex(ink) << " on " << uitest::Hex(face);
                    if (blueReads) {
                        EXPECT_LE(ColorDistance(ink, RGB(0, 0, 255)), 40) << uitest::Hex(ink) << " in " << skin.name;
                    }
                }
            });
        });
    });
}

// In Direct Mode the Record Device list is disabled: in every skin it shows
// so beside the enabled Record Control list above it.
TEST_F(SkinLookTest, TheDisabledRecordDeviceListLooksDisabledInEverySkin) {
    if (!CVeltriscoRecorderApp::IsVista()) GTEST_SKIP() << "the mixer's lines are never disabled";
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CPrefsDialog& f = dlg.RecOptionPanel()->Frame();
        ASSERT_TRUE(ShowRecordOption(dlg));
        CWnd* page = f.GetPage(0);
        ASSERT_FALSE(page->GetDlgItem(1025)->IsWindowEnabled());  // Direct Mode
        InEverySkin(dlg, [&](const e2e::SkinChoice&) {
            const wxImage shot = uitest::Screenshot(f.GetWxWindow());
            auto rectOf = [&](int id) {
                wxRect r = page->GetDlgItem(id)->GetWxWindow()->GetScreenRect();
                r.Offset(-f.GetWxWindow()->GetScreenPosition());
                return r;
            };
            EXPECT_EQ(uitest::DisabledLookFault(shot, rectOf(1026), shot, rectOf(1025)), "");
        });
    });
}

namespace {

// The main window on the older sound path, its Record Source page on the
// mixer's destination that records several lines at once (a list of lines
// to tick).
class CheckListLookTest : public e2e::SkinnedMainWindowFixture {
protected:
    void SetUp() override {
        SkinnedMainWindowFixture::SetUp();
        e2e::SetRecordControl(Folder(), 1);
    }
    testutil::EnvGuard m_olderPath{"VELTRISCO_WINVER", "5.1"};
};

}  // namespace

// The Record Source page's list of lines to tick: in every skin each box,
// ticked or not, shows on its line and each line's text reads.
TEST_F(CheckListLookTest, TheRecordSourceCheckListReadsInEverySkin) {
    ASSERT_FALSE(CVeltriscoRecorderApp::IsVista());
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(ShowRecordOption(dlg));
        ASSERT_TRUE(ShowPage(dlg.RecOptionPanel()->Frame(), 0));
        CPageRecSource& page = dlg.RecOptionPanel()->RecSourcePage();
        ASSERT_EQ(page.m_cbControl.GetLBText(page.m_cbControl.GetCurSel()), CString(L"All inputs (mix)"));
        ASSERT_TRUE(page.m_lstLines.IsWindowVisible());
        ASSERT_GE(page.m_lstLines.GetCount(), 2);
        page.m_lstLines.SetCheck(0, 1);
        page.m_lstLines.SetCheck(1, 0);
        InEverySkin(dlg, [&](const e2e::SkinChoice& skin) {
            auto* list = static_cast<wxListBox*>(page.m_lstLines.GetWxWindow());
            const wxImage shot = uitest::Screenshot(list);
            for (const int line : {0, 1}) {
                SCOPED_TRACE(line ? "unticked" : "ticked");
                const uitest::CheckListCells c = uitest::CheckListLine(list, line);
                EXPECT_GE(uitest::CheckListBoxEdge(shot, c.box), 3) << "the box";
                EXPECT_GE(InkContrast(shot, c.text), 4.5) << "the text";
            }
            e2e::Screenshot((std::string("recsource-lines-") + (*skin.resource ? PathToUtf8(skin.resource) : "noskin")).c_str());
        });
    });
}

// Every window made in Coffee (the main window, the Record Option frame
// with all its pages, the file list, both tag windows) shows Dark Area once
// Dark Area is chosen: the page tree dark with light text, and not a pixel
// of Coffee's faces left anywhere.
TEST_F(SkinLookTest, ASkinChangeRestylesEveryWindowAlreadyMade) {
    const vrwx::SkinDef coffee = e2e::SkinColours(L"COFFEE"), dark = e2e::SkinColours(L"DARKAREA");
    // Coffee's own colours, none of which Dark Area has.
    const std::vector<COLORREF> coffeeFaces = {coffee.Get(vrwx::SK_FACE), coffee.Get(vrwx::SK_EDITFACE),
                                               coffee.Get(vrwx::SK_BUTTONFACE), coffee.Get(vrwx::SK_HEADER),
                                               coffee.Get(vrwx::SK_TROUGH)};
    auto coffeePixels = [&](wxWindow* w) {
        const wxImage shot = uitest::Screenshot(w);
        int n = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                for (COLORREF c : coffeeFaces)
                    if (ColorDistance(PixelAt(shot, x, y), c) <= 6) ++n;
        return n;
    };
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        auto showFileList = [&] {
            e2e::Click(dlg, IDC_FILELIST);
            return e2e::WaitFor([&] { return dlg.FileListPanel()->IsWindowVisible() && !dlg.PanelsSliding(); }, 3000);
        };
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SKIN_COFFEE, 0), 0);
        ASSERT_TRUE(showFileList());
        CPrefsDialog& f = dlg.RecOptionPanel()->Frame();
        ASSERT_TRUE(ShowRecordOption(dlg));
        for (int i = 0; i < f.GetPageCount(); ++i) ASSERT_TRUE(ShowPage(f, i));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_TAGSETTINGS, 0), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_TAGEDITOR, 0), 0);
        CDialog* tagWindows[] = {dlg.TagOptionWindow(), dlg.TagEditorWindow()};
        for (CDialog* w : tagWindows)
            ASSERT_TRUE(w && e2e::WaitFor([&] { return w->IsWindowVisible() != FALSE; }, 3000));
        for (CDialog* w : tagWindows) w->ShowWindow(SW_HIDE);

        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SKIN_DARKAREA, 0), 0);
        e2e::Pump(50);

        // The file list slides in (the panel out), then the panel again.
        ASSERT_TRUE(showFileList());
        EXPECT_EQ(coffeePixels(dlg.FileListPanel()->GetWxWindow()), 0) << "the file list";
        ASSERT_TRUE(ShowRecordOption(dlg));

        // The page tree: the skin's edit face, its items readable.
        ASSERT_TRUE(ShowPage(f, 2));
        wxWindow* tree = f.Tree().GetWxWindow();
        const wxImage shot = uitest::Screenshot(tree);
        const wxRect all(0, 0, shot.GetWidth(), shot.GetHeight());
        EXPECT_LE(ColorDistance(MostCommonColour(shot, all), dark.Get(vrwx::SK_EDITFACE)), 12)
            << uitest::Hex(MostCommonColour(shot, all));
        EXPECT_GE(InkContrast(shot, all), 4.5);

        for (int i = 0; i < f.GetPageCount(); ++i) {
            ASSERT_TRUE(ShowPage(f, i));
            EXPECT_EQ(coffeePixels(f.GetWxWindow()), 0) << "the Record Option frame on page " << i;
        }
        EXPECT_EQ(coffeePixels(dlg.GetWxWindow()), 0) << "the main window";
        for (CDialog* w : tagWindows) {
            w->ShowWindow(SW_SHOW);
            ASSERT_TRUE(e2e::WaitFor([&] { return w->IsWindowVisible() != FALSE; }, 3000));
            e2e::PlaceForPicture(*w, dlg);
            EXPECT_EQ(coffeePixels(w->GetWxWindow()), 0) << PathToUtf8(w->GetWindowText());
            w->ShowWindow(SW_HIDE);
        }
    });
}

namespace {

class LongLocationTest : public e2e::MainWindowFixture {};

}  // namespace

// File Append into a folder of 5,000 and of 100,000 characters: recording
// cannot start, and the box that says so, with the file's path shortened
// in its middle, lies inside the work area with its OK button on it.
TEST_F(LongLocationTest, TheBoxThatRecordingFailedFitsTheMonitor) {
    for (const size_t chars : {5000u, 100000u}) {
        SCOPED_TRACE(chars);
        std::string location = PathToUtf8(m_app.m_strMyMusicFolder);
        while (location.size() < chars) location += "a_folder_of_the_location/";
        location.resize(chars);
        std::ofstream(PathToUtf8(m_app.m_strAppDataFolder + L"config.ini"), std::ios::trunc)
            << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=4\nLocation=" << location << "\n"
            << "[RecordSource]\nMixerControlIdx=1\n";
        // The real box, not the recorder's.
        const MessageBoxHandler recorder = SetMessageBoxHandler(vrwx::SystemMessageBoxHandler());
        uitest::ToolkitBoxLook look;
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            uitest::AnswerToolkitBoxOk(&look);
            e2e::Click(dlg, IDC_RECORD);
            EXPECT_NE(dlg.Engine().GetState(), MEDIA_RECORD);
        });
        SetMessageBoxHandler(recorder);
        EXPECT_EQ(look.Faults(), "");
        EXPECT_NE(look.text.find("Recording failed!"), std::string::npos) << look.text.substr(0, 300);
        EXPECT_NE(look.text.find("\u2026"), std::string::npos) << look.text.substr(0, 300);
    }
}
