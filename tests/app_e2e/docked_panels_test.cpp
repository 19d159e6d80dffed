// The two panels docked under the main window, as the X server shows them:
// they slide in and out from under the window's bottom edge, one at a
// time, follow the window when it moves, come back after a restart, and
// wear each skin chosen from the menu.
#include <wx/event.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/MainMenu.h"
#include "app/PrefsDialog.h"
#include "app/RecOptionPanel.h"
#include "e2e_app.h"
#include "platform/sync.h"
#include "platform/wx/gdi.h"
#include "platform/wx/skinkit.h"
#include "tests/ui/window_helpers.h"

// Last: the X headers' macros would clash with the names above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace {

// A top-level window as the X server has it now.
struct OnScreen {
    bool mapped = false;
    int x = 0, y = 0, width = 0, height = 0;
    // The screen rows it shows (its shape), [top, bottom); empty when none.
    int shownTop = 0, shownBottom = 0;
    int Shown() const { return mapped ? shownBottom - shownTop : 0; }
};

OnScreen Sample(CWnd& wnd) {
    OnScreen s;
    // A panel is made the first time it shows: until then it is not mapped.
    if (!wnd.GetWxWindow()) return s;
    GtkWidget* widget = static_cast<GtkWidget*>(wnd.GetWxWindow()->GetHandle());
    GdkWindow* gw = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gw) return s;
    Display* d = GDK_WINDOW_XDISPLAY(gw);
    const Window xw = GDK_WINDOW_XID(gw);
    XSync(d, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, xw, &a)) return s;
    s.mapped = a.map_state == IsViewable;
    Window child = 0;
    XTranslateCoordinates(d, xw, DefaultRootWindow(d), 0, 0, &s.x, &s.y, &child);
    s.width = a.width;
    s.height = a.height;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, xw, ShapeBounding, &count, &ordering);
    int top = a.height, bottom = 0;
    for (int i = 0; i < count; ++i) {
        // Only what lies inside the window shows.
        top = std::min(top, std::max(0, static_cast<int>(rects[i].y)));
        bottom = std::max(bottom, std::min(a.height, rects[i].y + static_cast<int>(rects[i].height)));
    }
    if (rects) XFree(rects);
    if (bottom > top) {
        s.shownTop = s.y + top;
        s.shownBottom = s.y + bottom;
    }
    return s;
}

POINT DockOf(CVeltriscoRecorderDlg& dlg) {
    const OnScreen m = Sample(dlg);
    return POINT{m.x, m.y + m.height};
}

CWnd& FileList(CVeltriscoRecorderDlg& dlg) { return *dlg.FileListPanel(); }
CWnd& RecOption(CVeltriscoRecorderDlg& dlg) { return dlg.RecOptionPanel()->Frame(); }

// Both panels sampled every few milliseconds until the one that should
// end shown is docked whole and the other is gone, or ms have passed.
// Times count from `from` (the tick of the click that started the slides,
// when given): the click itself may take long enough for a slide to end.
struct Watched {
    std::vector<DWORD> at;  // ms since the start
    std::vector<OnScreen> fileList, recOption;
    bool settled = false;
    DWORD ended = 0;  // ms from the start to the settled state
};

Watched Watch(CVeltriscoRecorderDlg& dlg, int endShown, DWORD from = 0, DWORD ms = 3000) {
    Watched r;
    const DWORD start = from ? from : GetTickCount();
    for (;;) {
        const DWORD now = GetTickCount() - start;
        r.at.push_back(now);
        r.fileList.push_back(Sample(FileList(dlg)));
        r.recOption.push_back(Sample(RecOption(dlg)));
        const POINT dock = DockOf(dlg);
        auto docked = [&](const OnScreen& s) {
            return s.mapped && s.x == dock.x && s.y == dock.y && s.shownTop == s.y && s.shownBottom == s.y + s.height;
        };
        const OnScreen& fl = r.fileList.back();
        const OnScreen& ro = r.recOption.back();
        const bool done = endShown == MainWindowOptions::PANEL_FILE_LIST   ? docked(fl) && !ro.mapped
                          : endShown == MainWindowOptions::PANEL_REC_OPTION ? docked(ro) && !fl.mapped
                                                                            : !fl.mapped && !ro.mapped;
        if (done && !dlg.PanelsSliding()) {
            r.settled = true;
            r.ended = now;
            return r;
        }
        if (now > ms) return r;
        e2e::Pump(4);
    }
}

// Whether the samples came often enough to see a slide's steps: on a
// loaded machine this thread can be held up for longer than a slide (also
// in the click, showing a panel the first time), and the slide, timed by
// the clock, then ends in one step.
bool Dense(const Watched& w) {
    if (!w.at.empty() && w.at[0] > 50) return false;
    for (size_t i = 1; i < w.at.size(); ++i)
        if (w.at[i] - w.at[i - 1] > 50) return false;
    return true;
}

// A slide of one panel seen in the samples: what shows always starts at
// the dock line; it grows (in) or shrinks (out) step by step.
void ExpectSlide(const std::vector<OnScreen>& samples, POINT dock, bool in, bool dense) {
    int partial = 0, last = in ? 0 : 1 << 30;
    for (const OnScreen& s : samples) {
        if (s.Shown() == 0) continue;
        EXPECT_EQ(s.shownTop, dock.y) << "the panel shows above or below the dock line";
        EXPECT_EQ(s.x, dock.x);
        if (s.Shown() < s.height) ++partial;
        if (in)
            EXPECT_GE(s.Shown(), last);
        else
            EXPECT_LE(s.Shown(), last);
        last = s.Shown();
    }
    if (dense) {
        std::string seen;
        for (const OnScreen& s : samples) seen += " " + std::to_string(s.Shown()) + "/" + std::to_string(s.height);
        EXPECT_GE(partial, 2) << "no steps between hidden and shown; rows shown:" << seen;
    } else {
        std::printf("samples too sparse to see the slide's steps (%d seen)\n", partial);
    }
}

// The samples of a slide out: from the first one that shows the panel
// whole, or all of them when the slide had begun before the first (the
// click itself may take its first step).
std::vector<OnScreen> Slice(const std::vector<OnScreen>& of, bool in) {
    std::vector<OnScreen> out;
    bool seenFull = false;
    for (size_t i = 0; i < of.size(); ++i) {
        const bool full = of[i].Shown() == of[i].height && of[i].height > 0;
        if (!in && !seenFull && !full) continue;  // sliding out begins shown whole
        seenFull = seenFull || full;
        out.push_back(of[i]);
    }
    return seenFull || in ? out : of;
}

class DockedPanelsTest : public e2e::MainWindowFixture {};

}  // namespace

TEST_F(DockedPanelsTest, PanelsSlideInAndOutOneAtATimeUnderTheDockLine) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        const POINT dock = DockOf(dlg);
        RECT r;
        dlg.GetWindowRect(&r);
        EXPECT_EQ(dock.x, r.left);
        EXPECT_EQ(dock.y, r.bottom);

        // The file list slides in over 200 ms.
        const DWORD clicked = GetTickCount();
        e2e::Click(dlg, IDC_FILELIST);
        Watched in = Watch(dlg, MainWindowOptions::PANEL_FILE_LIST, clicked);
        ASSERT_TRUE(in.settled) << "the file list never settled under the window";
        EXPECT_GE(GetTickCount() - clicked, 190u);
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_FILE_LIST);
        ExpectSlide(in.fileList, dock, true, Dense(in));
        for (const OnScreen& s : in.recOption) EXPECT_FALSE(s.mapped);
        e2e::Screenshot("panels-filelist");

        // The option panel: the file list slides out first, then it slides in.
        const DWORD swapped = GetTickCount();
        e2e::Click(dlg, IDC_RECOPTION);
        Watched swap = Watch(dlg, MainWindowOptions::PANEL_REC_OPTION, swapped);
        ASSERT_TRUE(swap.settled) << "the option panel never settled under the window";
        EXPECT_GE(swap.ended, 380u) << "two slides take 400 ms";
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_REC_OPTION);
        for (size_t i = 0; i < swap.at.size(); ++i)
            EXPECT_FALSE(swap.fileList[i].Shown() > 0 && swap.recOption[i].Shown() > 0)
                << "both panels show at " << swap.at[i] << " ms";
        ExpectSlide(Slice(swap.fileList, false), dock, false, Dense(swap));
        ExpectSlide(swap.recOption, dock, true, Dense(swap));
        e2e::Screenshot("panels-recoption");

        // Its button again: it slides out, and none shows.
        const DWORD closed = GetTickCount();
        e2e::Click(dlg, IDC_RECOPTION);
        Watched out = Watch(dlg, MainWindowOptions::PANEL_NONE, closed);
        ASSERT_TRUE(out.settled);
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_NONE);
        ExpectSlide(Slice(out.recOption, false), dock, false, Dense(out));

        // The menu's items do the same.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHOW_FILELIST, 0), 0);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SHOW_FILELIST, 0), 0);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_NONE).settled);
    });
}

TEST_F(DockedPanelsTest, PanelsFollowTheMainWindowWhenItMovesOrIsMinimised) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_FILELIST);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
        GtkWidget* widget = static_cast<GtkWidget*>(dlg.GetWxWindow()->GetHandle());
        GdkWindow* gw = gtk_widget_get_window(widget);
        Display* d = GDK_WINDOW_XDISPLAY(gw);
        const Window main = GDK_WINDOW_XID(gw);

        // Moved from outside, as a window manager or a drag moves it.
        struct Move {
            int x, y;
        } const moves[] = {{300, 200}, {40, 500}, {-60, 30}};
        for (const Move& m : moves) {
            SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
            XMoveWindow(d, main, m.x, m.y);
            XSync(d, False);
            ASSERT_TRUE(e2e::WaitFor([&] { return Sample(dlg).x == m.x && Sample(dlg).y == m.y; }, 3000));
            const POINT dock = DockOf(dlg);
            EXPECT_TRUE(e2e::WaitFor(
                [&] {
                    const OnScreen s = Sample(FileList(dlg));
                    return s.mapped && s.x == dock.x && s.y == dock.y && s.shownTop == dock.y;
                },
                3000))
                << "the file list stayed at " << Sample(FileList(dlg)).x << "," << Sample(FileList(dlg)).y;
        }

        // Moved while the option panel slides in: it ends under the window
        // where the window is now.
        e2e::Click(dlg, IDC_RECOPTION);
        ASSERT_TRUE(e2e::WaitFor([&] { return Sample(RecOption(dlg)).Shown() > 0; }, 3000));
        XMoveWindow(d, main, 120, 140);
        XSync(d, False);
        Watched r = Watch(dlg, MainWindowOptions::PANEL_REC_OPTION);
        ASSERT_TRUE(r.settled);
        EXPECT_EQ(Sample(dlg).x, 120);
        const POINT dock = DockOf(dlg);
        const OnScreen s = Sample(RecOption(dlg));
        EXPECT_EQ(s.x, dock.x);
        EXPECT_EQ(s.y, dock.y);
        // The hidden file list went along too (where it will map).
        EXPECT_FALSE(Sample(FileList(dlg)).mapped);
        RECT fl;
        FileList(dlg).GetWindowRect(&fl);
        EXPECT_EQ(fl.left, dock.x);
        EXPECT_EQ(fl.top, dock.y);
        // And it shows there.
        e2e::Click(dlg, IDC_FILELIST);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);

        // Minimised (as the window system reports it), the window takes the
        // panel along; restored, the panel comes back docked.
        wxIconizeEvent minimized(dlg.GetWxWindow()->GetId(), true);
        dlg.GetWxWindow()->GetEventHandler()->ProcessEvent(minimized);
        EXPECT_TRUE(e2e::WaitFor([&] { return !Sample(FileList(dlg)).mapped; }, 3000));
        wxIconizeEvent restored(dlg.GetWxWindow()->GetId(), false);
        dlg.GetWxWindow()->GetEventHandler()->ProcessEvent(restored);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
        EXPECT_EQ(dlg.Options().m_nShowPanel, MainWindowOptions::PANEL_FILE_LIST);
        e2e::Screenshot("panels-moved");
    });
}

// Neither panel's window exists until the panel first shows: the file
// list then shows the rows and the selection its model got meanwhile, the
// option frame only its first page.
TEST_F(DockedPanelsTest, APanelsWindowIsMadeWhenItFirstShows) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CDlgFileList& list = *dlg.FileListPanel();
        CPrefsDialog& frame = dlg.RecOptionPanel()->Frame();
        EXPECT_FALSE(list.HasWindow());
        EXPECT_FALSE(frame.HasWindow());
        const int first = dlg.FileList().GetRowCount();
        for (const wchar_t* name : {L"one.wav", L"two.wav"}) dlg.FileList().AddFileRow(m_app.m_strMyMusicFolder + name, nullptr);
        dlg.FileList().DeselectAll();
        dlg.FileList().SetSelected(first + 1, true);

        e2e::Click(dlg, IDC_FILELIST);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
        ASSERT_EQ(list.m_list.GetItemCount(), first + 2);
        for (int row = first; row < first + 2; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(list.m_list.GetItemText(row, CFileListModel::COL_NAME),
                      dlg.FileList().GetRowText(row, CFileListModel::COL_NAME));
            EXPECT_EQ(list.m_list.GetItemState(row, LVIS_SELECTED) != 0, row == first + 1);
        }
        EXPECT_FALSE(frame.HasWindow());

        e2e::Click(dlg, IDC_RECOPTION);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_REC_OPTION).settled);
        for (int i = 0; i < frame.GetPageCount(); ++i) {
            EXPECT_EQ(frame.GetPage(i)->HasWindow() != FALSE, i == 0) << i;
        }
    });
}

TEST_F(DockedPanelsTest, ThePanelOpenAtTheLastExitSlidesInAfterARestart) {
    struct Case {
        int panel;
        UINT button;
        const char* stored;
    } const cases[] = {
        {MainWindowOptions::PANEL_REC_OPTION, IDC_RECOPTION, "ShowFileListOrRecOptionDlg=1"},
        {MainWindowOptions::PANEL_FILE_LIST, IDC_FILELIST, "ShowFileListOrRecOptionDlg=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            // Nothing was open at the start before.
            e2e::Pump(600);
            EXPECT_FALSE(Sample(FileList(dlg)).mapped);
            EXPECT_FALSE(Sample(RecOption(dlg)).mapped);
            e2e::Click(dlg, c.button);
            ASSERT_TRUE(Watch(dlg, c.panel).settled);
        });
        EXPECT_NE(e2e::ReadText(Folder() + "config.ini").find(c.stored), std::string::npos);
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            const POINT dock = DockOf(dlg);
            Watched r = Watch(dlg, c.panel);
            ASSERT_TRUE(r.settled) << "the panel did not come back";
            ExpectSlide(c.panel == MainWindowOptions::PANEL_FILE_LIST ? r.fileList : r.recOption, dock, true, Dense(r));
            EXPECT_EQ(dlg.Options().m_nShowPanel, c.panel);
        });
    }
    e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
}

TEST_F(DockedPanelsTest, EachSkinFromTheMenuColoursBothPanels) {
    m_app.m_bEnableSkin = TRUE;
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    ASSERT_TRUE(m_app.LoadSkin(14));
    m_app.m_bSkinLoaded = TRUE;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // A point of each panel's own face: below the file list's list,
        // left of its buttons; between the option frame's tree and its
        // page, under the tree.
        struct PanelCase {
            const char* name;
            int panel;
            UINT button;
            CDialog* wnd;
            RECT point;  // dialog units
        } panels[] = {
            {"filelist", MainWindowOptions::PANEL_FILE_LIST, IDC_FILELIST, dlg.FileListPanel(), {20, 125, 21, 126}},
            {"recoption", MainWindowOptions::PANEL_REC_OPTION, IDC_RECOPTION, &dlg.RecOptionPanel()->Frame(),
             {60, 130, 61, 131}},
        };
        std::map<std::string, std::set<COLORREF>> seen;
        for (const menucmd::SkinCommand& k : menucmd::SkinCommands()) {
            SCOPED_TRACE(PathToUtf8(CString(k.text)));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(k.id, 0), 0);
            ASSERT_EQ(m_app.m_nSkinIndex, k.index);
            const vrwx::SkinDef* skin = vrwx::SkinKitActiveSkin();
            ASSERT_NE(skin, nullptr);
            const COLORREF face = skin->Get(vrwx::SK_FACE);
            for (PanelCase& p : panels) {
                SCOPED_TRACE(p.name);
                if (dlg.Options().m_nShowPanel != p.panel) e2e::Click(dlg, p.button);
                ASSERT_TRUE(Watch(dlg, p.panel).settled);
                RECT pt = p.point;
                p.wnd->MapDialogRect(&pt);
                const wxImage shot = uitest::Screenshot(p.wnd->GetWxWindow());
                ASSERT_TRUE(shot.IsOk());
                ASSERT_LT(pt.left, shot.GetWidth());
                ASSERT_LT(pt.top, shot.GetHeight());
                const COLORREF pixel = uitest::PixelAt(shot, pt.left, pt.top);
                EXPECT_LE(uitest::ColorDistance(pixel, face), 8) << uitest::Hex(pixel) << " " << uitest::Hex(face);
                seen[p.name].insert(pixel);
                const std::string name = std::string("panels-skin") + std::to_string(k.index) + "-" + p.name;
                e2e::Screenshot(name.c_str());
            }
        }
        for (auto& [name, colours] : seen) EXPECT_GE(colours.size(), 5u) << name << ": the skins hardly differ";
    });
    SkinKit_Exit();
}

// The file list's Add and Remove menus open above their buttons: the
// menu's bottom edge on the button's top, its left edge on the button's,
// plain and in a skin.
TEST_F(DockedPanelsTest, TheFileListsAddAndRemoveMenusOpenAboveTheirButtons) {
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_FILELIST);
        ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
        CDlgFileList* panel = dlg.FileListPanel();
        for (bool skinned : {false, true}) {
            SCOPED_TRACE(skinned ? "skinned" : "plain");
            if (skinned) {
                m_app.m_bEnableSkin = TRUE;
                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SKIN_DARKAREA, 0), 0);
                m_app.m_bSkinLoaded = TRUE;
                ASSERT_TRUE(m_app.IsSkinActive());
                ASSERT_EQ(vrwx::SkinKitActiveSkinName(), L"DARKAREA");
                ASSERT_TRUE(Watch(dlg, MainWindowOptions::PANEL_FILE_LIST).settled);
            }
            for (int id : {IDC_BTN_ADD, IDC_BTN_REMOVE}) {
                SCOPED_TRACE(id);
                CWnd* button = panel->GetDlgItem(id);
                RECT b{};
                button->GetWindowRect(&b);
                wxRect shown;
                uitest::WhenMenuShown([&](GtkWidget* m) {
                    shown = uitest::MenuOnScreen(m);
                    const std::string picture = std::string("filelist-") + (id == IDC_BTN_ADD ? "add" : "remove") +
                                                "-menu" + (skinned ? "-skinned" : "");
                    e2e::Screenshot(picture.c_str());
                    gtk_menu_shell_cancel(GTK_MENU_SHELL(m));
                });
                panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
                ASSERT_GT(shown.height, 0) << "no menu showed";
                EXPECT_EQ(shown.GetBottom() + 1, b.top) << "the menu runs from " << shown.y << " to " << shown.GetBottom() + 1;
                EXPECT_EQ(shown.x, b.left);
            }
        }
    });
    SkinKit_Exit();
}

// The window manager's frame around the main window, as it announces it
// (_NET_FRAME_EXTENTS; set here by the test, as the harness runs no window
// manager): on the newer sound paths the panels dock under that frame.
TEST_F(DockedPanelsTest, TheDockPointLiesUnderTheWindowManagersFrame) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        m_app.LoadFrameHelper();
        GtkWidget* widget = static_cast<GtkWidget*>(dlg.GetWxWindow()->GetHandle());
        GdkWindow* gw = gtk_widget_get_window(widget);
        ASSERT_NE(gw, nullptr);
        Display* d = GDK_WINDOW_XDISPLAY(gw);
        const Window xw = GDK_WINDOW_XID(gw);
        const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        XDeleteProperty(d, xw, extents);
        XSync(d, False);
        RECT r{}, frame{};
        dlg.GetWindowRect(&r);
        // Without the property nothing is bound: the window's own rectangle.
        EXPECT_FALSE(vrwx::GetExtendedFrameBounds(dlg.GetSafeHwnd(), &frame));
        POINT p = dlg.GetDockPoint();
        EXPECT_EQ(p.x, r.left);
        EXPECT_EQ(p.y, r.bottom);

        const long sides[4] = {3, 5, 28, 7};  // left, right, top, bottom
        XChangeProperty(d, xw, extents, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(sides),
                        4);
        XSync(d, False);
        const OnScreen s = Sample(dlg);
        ASSERT_TRUE(vrwx::GetExtendedFrameBounds(dlg.GetSafeHwnd(), &frame));
        EXPECT_EQ(frame.left, s.x - 3);
        EXPECT_EQ(frame.top, s.y - 28);
        EXPECT_EQ(frame.right, s.x + s.width + 5);
        EXPECT_EQ(frame.bottom, s.y + s.height + 7);
        p = dlg.GetDockPoint();
        EXPECT_EQ(p.x, r.left);
        if (m_app.m_bVista)
            EXPECT_EQ(p.y, r.top + (frame.bottom - frame.top)) << "the panel is not under the frame";
        else
            EXPECT_EQ(p.y, r.bottom);
        XDeleteProperty(d, xw, extents);
        XSync(d, False);
        m_app.m_frameHelper.Unload();
        CFrameHelperLib::SetBoundsProvider(nullptr);
    });
}
