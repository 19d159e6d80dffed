// The skin kit under the X display: skins load by resource name, change
// the look of skinned windows (sampled on the screen and in the owner-drawn
// header), reach new dialogs and popup menus, and go away again.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include "platform/text.h"
#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/skinkit.h"
#include "res/resources.h"
#include "sample_dialog.h"
#include "window_helpers.h"

using namespace uitest;

namespace {

// Tests the skin kit against a live X display. Skins are parsed from program resources, loaded by
// name and applied to dialogs, named windows, popup menus and menu bars, then checked by sampling
// screenshots, painted headers and GTK style classes before the kit takes them away again. The
// SkinKit fixture starts the kit before each TEST_F and exits it afterwards, so each of those
// tests begins with no skin loaded. SkinOf reads the same resources the kit loads, so expected
// colours come from the skin data itself. kSkins is walked in order by the skin-wide loops, and
// the last skin loaded is the active one, which is why COFFEE is expected after loading them all.
const wchar_t* const kSkins[] = {L"DEVIOR", L"PURPLEOCEAN", L"LIGHTBLUE", L"DARKAREA", L"METALWORLD", L"COFFEE"};

// Looks the name up under the "SKINKIT" resource type and parses its bytes, taken as a view of the
// data and size. A missing resource skips parsing and returns the SkinDef as default-constructed.
vrwx::SkinDef SkinOf(const wchar_t* name) {
    const ProgramResource* r = FindProgramResource(L"SKINKIT", name);
    vrwx::SkinDef s;
    if (r) vrwx::ParseSkin(std::string_view(reinterpret_cast<const char*>(r->data), r->size), &s, nullptr);
    return s;
}

// The ASSERT in SetUp aborts a test whose kit cannot start. TearDown's SkinKit_Exit leaves no skin
// behind for the next test.
class SkinKit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder")); }
    void TearDown() override { SkinKit_Exit(); }
};

// A blank spot of a push button's face (left of its caption).
COLORREF ButtonFace(CWnd* button) {
    // A failed grab returns 0, so the colour check fails instead of reading an invalid image.
    // Otherwise it samples column 7 on the middle row: a 30-pixel-high capture is read at (7, 15).
    wxImage img = Screenshot(button->GetWxWindow());
    if (!img.IsOk()) return 0;
    return PixelAt(img, 7, img.GetHeight() / 2);
}

// A spot of the header's first item away from its text.
COLORREF HeaderFace(CAdListCtrl& list) {
    // Samples 12 pixels left of the first column's right edge, on the middle row. With a first
    // column 100 wide, that is x 88.
    wxImage img = PaintToImage(list.Header());
    return PixelAt(img, list.GetColumnWidth(0) - 12, img.GetHeight() / 2);
}

// This is a plain TEST, so the fixture never starts the kit. After the explicit exit, both loading
// a skin and setting the dialog skin must fail.
TEST(SkinKitStart, NothingLoadsBeforeTheKitStarts) {
    SkinKit_Exit();
    EXPECT_FALSE(SkinKit_LoadSkinFromResource(nullptr, L"COFFEE", L"SKINKIT"));
    EXPECT_FALSE(SkinKit_SetDialogSkin(L"Dialog"));
}

// A name with no resource (MACOS) and a wrong resource type (BITMAP) must both fail without
// replacing COFFEE. The installed style sheet must then contain COFFEE's button face, written as
// CssColor renders it.
TEST_F(SkinKit, EverySkinLoadsAndAMissingOneLeavesTheCurrentSkin) {
    for (const wchar_t* name : kSkins) EXPECT_TRUE(SkinKit_LoadSkinFromResource(nullptr, name, L"SKINKIT"));
    EXPECT_EQ(vrwx::SkinKitActiveSkinName(), L"COFFEE");
    EXPECT_FALSE(SkinKit_LoadSkinFromResource(nullptr, L"MACOS", L"SKINKIT"));
    EXPECT_FALSE(SkinKit_LoadSkinFromResource(nullptr, L"COFFEE", L"BITMAP"));
    EXPECT_EQ(vrwx::SkinKitActiveSkinName(), L"COFFEE");
    EXPECT_NE(vrwx::SkinKitInstalledCss().find(vrwx::CssColor(SkinOf(L"COFFEE").Get(vrwx::SK_BUTTONFACE))), std::string::npos);
}

// Each skin's style sheet goes to a fresh GTK provider. The unary + turns the capture-free lambda
// into a plain function pointer, which G_CALLBACK needs. The handler counts each parsing error and
// reports its message, and the provider is released once the sheet has been parsed.
TEST_F(SkinKit, EveryStyleSheetIsValidForTheToolkit) {
    for (const wchar_t* name : kSkins) {
        ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, name, L"SKINKIT"));
        std::string css = vrwx::SkinKitInstalledCss();
        GtkCssProvider* p = gtk_css_provider_new();
        int errors = 0;
        g_signal_connect(p, "parsing-error",
                         G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError* e, gpointer n) {
                             ++*static_cast<int*>(n);
                             ADD_FAILURE() << e->message;
                         }),
                         &errors);
        gtk_css_provider_load_from_data(p, css.c_str(), static_cast<gssize>(css.size()), nullptr);
        g_object_unref(p);
        EXPECT_EQ(errors, 0) << WideToUtf8(name);
    }
}

// Takes an unskinned baseline, skins the dialog with COFFEE, switches to DARKAREA, then clears the
// dialog skin. The last step expects the baseline colours back.
TEST_F(SkinKit, ASkinChangeChangesAButtonAndAListHeader) {
    CSampleDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.GetWxWindow()->Move(30, 30);
    vrwx::ShowNow(dlg.GetWxWindow());
    CWnd* button = dlg.GetDlgItem(IDC_BUTTON);
    const COLORREF plainButton = ButtonFace(button);
    const COLORREF plainHeader = HeaderFace(dlg.m_list);
    // Unskinned, the header is drawn in the desktop's menu bar colour, within 8.
    EXPECT_COLOR_NEAR(plainHeader, GetDesktopSysColor(COLOR_MENUBAR), 8);

    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"COFFEE", L"SKINKIT"));
    ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
    vrwx::SkinDef coffee = SkinOf(L"COFFEE");
    EXPECT_TRUE(vrwx::SkinKitIsWindowSkinned(&dlg));
    EXPECT_COLOR_NEAR(ButtonFace(button), coffee.Get(vrwx::SK_BUTTONFACE), 24);
    EXPECT_COLOR_NEAR(HeaderFace(dlg.m_list), coffee.Get(vrwx::SK_HEADER), 4);
    // The skin replaces the system colour table entry too, exactly and not just within a
    // tolerance.
    EXPECT_EQ(GetSysColor(COLOR_MENUBAR), coffee.Get(vrwx::SK_HEADER));

    // The dialog skin is not set again here: loading a new skin restyles a dialog that is already
    // skinned.
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"DARKAREA", L"SKINKIT"));
    vrwx::SkinDef dark = SkinOf(L"DARKAREA");
    EXPECT_COLOR_NEAR(ButtonFace(button), dark.Get(vrwx::SK_BUTTONFACE), 24);
    EXPECT_COLOR_NEAR(HeaderFace(dlg.m_list), dark.Get(vrwx::SK_HEADER), 4);
    // A face within 24 of both skins would pass both near checks. The distance above 60 shows the
    // button really changed.
    EXPECT_GT(ColorDistance(ButtonFace(button), coffee.Get(vrwx::SK_BUTTONFACE)), 60);
    // The dialog's own face and the list's rows follow too.
    wxImage shot = Screenshot(dlg.GetWxWindow());
    // A spot 4 pixels in from the bottom-right corner lies on the dialog's own face.
    EXPECT_COLOR_NEAR(PixelAt(shot, shot.GetWidth() - 4, shot.GetHeight() - 4), dark.Get(vrwx::SK_FACE), 8);
    EXPECT_EQ(FromWxColour(dlg.m_list.List()->GetItemBackgroundColour(0)), dark.Get(vrwx::SK_EDITFACE));

    ASSERT_TRUE(SkinKit_ClearDialogSkin());
    EXPECT_FALSE(vrwx::SkinKitIsWindowSkinned(&dlg));
    EXPECT_COLOR_NEAR(ButtonFace(button), plainButton, 8);
    EXPECT_COLOR_NEAR(HeaderFace(dlg.m_list), plainHeader, 4);
}

// The dialog skin is set before the dialog is created, so the dialog is skinned from the start.
// Each control is then sampled at a spot chosen to show its skinned part.
TEST_F(SkinKit, EveryControlOfASkinnedDialogShowsTheSkin) {
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"COFFEE", L"SKINKIT"));
    ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
    vrwx::SkinDef s = SkinOf(L"COFFEE");
    CSampleDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.GetWxWindow()->Move(30, 30);
    vrwx::ShowNow(dlg.GetWxWindow());
    wxImage shot = Screenshot(dlg.GetWxWindow());
    ASSERT_TRUE(shot.IsOk());
    // Subtracting this origin turns a control's screen rectangle into screenshot coordinates.
    wxPoint origin = dlg.GetWxWindow()->GetScreenPosition();
    // The colour the screen shows at a point of a control (from its top-left).
    auto at = [&](UINT id, int dx, int dy) {
        wxRect r = dlg.GetDlgItem(static_cast<int>(id))->GetWxWindow()->GetScreenRect();
        return PixelAt(shot, r.x - origin.x + (dx < 0 ? r.width + dx : dx), r.y - origin.y + (dy < 0 ? r.height + dy : dy));
    };
    EXPECT_COLOR_NEAR(at(IDC_EDIT, -6, -6), s.Get(vrwx::SK_EDITFACE), 12);      // edit
    EXPECT_COLOR_NEAR(at(IDC_LIST, -6, -6), s.Get(vrwx::SK_EDITFACE), 12);      // list, below its rows
    EXPECT_COLOR_NEAR(at(IDC_TREE, -6, -6), s.Get(vrwx::SK_EDITFACE), 12);      // tree
    EXPECT_COLOR_NEAR(at(IDC_BUTTON, 7, 7), s.Get(vrwx::SK_BUTTONFACE), 24);    // push button
    EXPECT_COLOR_NEAR(at(IDC_COMBO, -40, 6), s.Get(vrwx::SK_BUTTONFACE), 24);   // drop-down list
    EXPECT_COLOR_NEAR(at(IDC_PROGRESS, 4, -4), s.Get(vrwx::SK_PROGRESS), 24);   // progress bar, filled part
    EXPECT_COLOR_NEAR(at(IDC_PROGRESS, -4, -4), s.Get(vrwx::SK_TROUGH), 24);    // and its trough
    // This expected colour does not come from the skin: the label keeps its own gradient.
    EXPECT_COLOR_NEAR(at(IDC_LABEL, 1, 1), RGB(0, 64, 160), 12);                // gradient label
    EXPECT_COLOR_NEAR(at(IDC_LINK, -2, -2), s.Get(vrwx::SK_FACE), 12);          // label on the face
    // The active row of the list in its own colours, the header in the skin's.
    wxRect rowRect;
    // Row 1's rectangle is relative to the list, so the list's position in the shot is added. The
    // sample is 4 pixels in from the row's right end and 3 below its top.
    dlg.m_list.List()->GetItemRect(1, rowRect);
    wxPoint listPos = dlg.m_list.GetWxWindow()->GetScreenPosition() - origin;
    EXPECT_COLOR_NEAR(PixelAt(shot, listPos.x + rowRect.GetRight() - 4, listPos.y + rowRect.y + 3), RGB(200, 0, 200), 12);
    EXPECT_GE(rowRect.height, 18);  // the row height asked for
    wxPoint headerPos = dlg.m_list.Header().GetWxWindow()->GetScreenPosition() - origin;
    EXPECT_COLOR_NEAR(PixelAt(shot, headerPos.x + dlg.m_list.GetColumnWidth(0) - 12, headerPos.y + 4),
                      s.Get(vrwx::SK_HEADER), 12);
}

// A window is skinned by naming an object of the loaded skin. "Toolbar" and "Menu" are refused for
// a whole window, while "MainDialog" is accepted, marks its controls as skinned and adds the
// vrskin-MainDialog style class.
TEST_F(SkinKit, WindowsSkinnedByNameAndDialogsMadeLater) {
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"LIGHTBLUE", L"SKINKIT"));
    CSampleDlg main;
    ASSERT_TRUE(main.Create(nullptr));
    EXPECT_FALSE(SkinKit_SkinWindow(main.GetSafeHwnd(), L"Toolbar"));
    EXPECT_FALSE(SkinKit_SkinWindow(main.GetSafeHwnd(), L"Menu"));
    EXPECT_FALSE(vrwx::SkinKitIsWindowSkinned(&main));
    EXPECT_TRUE(SkinKit_SkinWindow(main.GetSafeHwnd(), L"MainDialog"));
    EXPECT_TRUE(vrwx::SkinKitIsWindowSkinned(&main.m_list));  // a control of a skinned window
    // This style context is kept and rechecked after the dialog skin is set and after unskinning.
    GtkStyleContext* ctx = gtk_widget_get_style_context(static_cast<GtkWidget*>(main.GetWxWindow()->GetHandle()));
    EXPECT_TRUE(gtk_style_context_has_class(ctx, "vrskin-MainDialog"));

    // Setting the dialog skin now reaches dialogs created later, but leaves the main window's own
    // object name in place.
    ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
    CSampleDlg later;
    ASSERT_TRUE(later.Create(nullptr));
    EXPECT_TRUE(vrwx::SkinKitIsWindowSkinned(&later));
    // The main window keeps its own object name.
    EXPECT_TRUE(gtk_style_context_has_class(ctx, "vrskin-MainDialog"));
    EXPECT_FALSE(gtk_style_context_has_class(ctx, "vrskin-Dialog"));

    EXPECT_TRUE(SkinKit_UnskinWindow(main.GetSafeHwnd()));
    EXPECT_FALSE(vrwx::SkinKitIsWindowSkinned(&main));
    EXPECT_FALSE(gtk_style_context_has_class(ctx, "vrskin-MainDialog"));
    // Once unskinned, the list header goes back to the window's system menu bar colour.
    EXPECT_EQ(main.m_list.Header().BackColor(), GetWindowSysColor(nullptr, COLOR_MENUBAR));
}

// WhenMenuShown's callback runs while the popup is open. It records whether the menu carries the
// vrskin-Menu class and activates the menu's first child, the 32827 item, whose command MapCommand
// routes to the lambda.
TEST_F(SkinKit, SkinnedPopupMenusCarryTheSkinAndDeliverTheirCommand) {
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"PURPLEOCEAN", L"SKINKIT"));
    CSampleDlg owner;
    ASSERT_TRUE(owner.Create(nullptr));
    vrwx::ShowNow(owner.GetWxWindow());
    UINT got = 0;
    owner.MapCommand(32827, 0, [&] { got = 32827; });
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 32827, L"Light Blue");
    menu.AppendMenu(MF_STRING, 32829, L"Devior");
    bool skinned = false;
    WhenMenuShown([&](GtkWidget* m) {
        skinned = gtk_style_context_has_class(gtk_widget_get_style_context(m), "vrskin-Menu");
        GList* items = gtk_container_get_children(GTK_CONTAINER(m));
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(m), GTK_WIDGET(items->data), TRUE);
        g_list_free(items);
    });
    wxPoint at = owner.GetWxWindow()->GetScreenPosition() + wxPoint(30, 30);
    EXPECT_TRUE(SkinKit_TrackPopupMenu(menu.GetSafeHmenu(), TPM_RIGHTBUTTON, at.x, at.y, owner.GetSafeHwnd()));
    EXPECT_TRUE(skinned);
    // The loop is pumped until the mapped command has set got.
    ASSERT_TRUE(PumpFor([&] { return got == 32827; }));
}

// The alignment flags place the popup about the point, skinned and plain:
// TPM_BOTTOMALIGN opens it above the point (its bottom edge on it),
// TPM_RIGHTALIGN left of it, the centre flags about it.
TEST_F(SkinKit, PopupMenusAreAlignedToThePointByTheirFlags) {
    // Each case names where the point should fall on the popup. across and down index the x and y
    // arrays built from the shown rectangle, and every case runs for plain and for skinned menus.
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"DARKAREA", L"SKINKIT"));
    CSampleDlg owner;
    ASSERT_TRUE(owner.Create(nullptr));
    owner.GetWxWindow()->Move(200, 300);
    vrwx::ShowNow(owner.GetWxWindow());
    struct Case {
        const char* what;
        UINT flags;
        // Where the point lies on the popup: 0 its left (top) edge, 1 its
        // middle, 2 its right (bottom) edge.
        int across, down;
    };
    const Case cases[] = {
        {"top left", TPM_RIGHTBUTTON, 0, 0},
        {"bottom", TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, 0, 2},
        {"right", TPM_RIGHTALIGN, 2, 0},
        {"centred", TPM_CENTERALIGN | TPM_VCENTERALIGN, 1, 1},
    };
    for (bool skinned : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (skinned ? ", skinned" : ", plain"));
            CMenu menu;
            menu.CreatePopupMenu();
            menu.AppendMenu(MF_STRING, 32827, L"Add File(s)...");
            menu.AppendMenu(MF_STRING, 32828, L"Batch Add...");
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, 32829, L"Clear FileList");
            wxRect shown;
            WhenMenuShown([&](GtkWidget* m) {
                // Once the toolkit has placed it.
                PumpFor([&] { return MenuOnScreen(m).width > 1; });
                shown = MenuOnScreen(m);
                // Cancelling closes the popup so that tracking returns.
                gtk_menu_shell_cancel(GTK_MENU_SHELL(m));
            });
            const wxPoint at = owner.GetWxWindow()->GetScreenPosition() + wxPoint(150, 60);
            if (skinned)
                SkinKit_TrackPopupMenu(menu.GetSafeHmenu(), c.flags, at.x, at.y, owner.GetSafeHwnd());
            else
                menu.TrackPopupMenu(c.flags, at.x, at.y, &owner);
            ASSERT_GT(shown.width, 1);
            // GetRight is x + width - 1, hence the +1. A menu shown at x 300 with width 120 gives
            // {300, 360, 420}.
            const int x[] = {shown.GetLeft(), shown.x + shown.width / 2, shown.GetRight() + 1};
            const int y[] = {shown.GetTop(), shown.y + shown.height / 2, shown.GetBottom() + 1};
            EXPECT_NEAR(x[c.across], at.x, 1) << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
            EXPECT_NEAR(y[c.down], at.y, 1) << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
        }
    }
    owner.DestroyWindow();
}

double Contrast(const GdkRGBA& a, const GdkRGBA& b) {
    // Channels from 0 to 1 are scaled to 0 to 255 and rounded to the nearest value: 0.5 becomes
    // 127.5 + 0.5, cast to 128.
    auto c = [](const GdkRGBA& x) {
        return RGB(static_cast<int>(x.red * 255 + 0.5), static_cast<int>(x.green * 255 + 0.5),
                   static_cast<int>(x.blue * 255 + 0.5));
    };
    return vrwx::ContrastRatio(c(a), c(b));
}

// Reads background-color for the widget's current state. A null result gives an all-zero GdkRGBA,
// and the returned boxed copy is freed after being copied out.
GdkRGBA BackgroundOf(GtkWidget* w) {
    GdkRGBA* bg = nullptr;
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "background-color", &bg, nullptr);
    GdkRGBA out = bg ? *bg : GdkRGBA{};
    if (bg) gdk_rgba_free(bg);
    return out;
}

// What the toolkit draws, not just what the colour table says: a popup
// menu's item text on the menu, under the pointer and greyed (in no skin
// too), and an unticked check box's box on the face.
TEST_F(SkinKit, InEverySkinMenusAndCheckBoxesAreDrawnLegibly) {
    // The empty name stands for no skin: nothing is loaded for it, and the check-box part is
    // skipped.
    std::vector<const wchar_t*> skins = {L""};
    skins.insert(skins.end(), std::begin(kSkins), std::end(kSkins));
    for (const wchar_t* name : skins) {
        SCOPED_TRACE(*name ? PathToUtf8(name) : "no skin");
        if (*name) {
            ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, name, L"SKINKIT"));
            ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
        }
        CSampleDlg owner;
        ASSERT_TRUE(owner.Create(nullptr));
        owner.GetWxWindow()->Move(30, 30);
        vrwx::ShowNow(owner.GetWxWindow());

        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 32827, L"Light Blue");
        menu.AppendMenu(MF_STRING, 32829, L"Devior");
        menu.AppendMenu(MF_STRING | MF_GRAYED, 32838, L"Coffee");
        double plain = 0, hovered = 0, greyed = 0;
        WhenMenuShown([&](GtkWidget* m) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(m));
            auto item = [&](int i) { return GTK_WIDGET(g_list_nth_data(items, static_cast<guint>(i))); };
            // Item 1 is selected first, so it is read in its under-the-pointer state. Each item's
            // label, its bin child, is measured against the menu's background, except the hovered
            // one, which is measured against the item itself.
            gtk_menu_shell_select_item(GTK_MENU_SHELL(m), item(1));
            auto text = [&](int i, GtkWidget* back) {
                GdkRGBA fg{};
                GtkStyleContext* ctx = gtk_widget_get_style_context(gtk_bin_get_child(GTK_BIN(item(i))));
                gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &fg);
                return Contrast(fg, BackgroundOf(back));
            };
            plain = text(0, m);
            hovered = text(1, item(1));
            greyed = text(2, m);
            g_list_free(items);
            gtk_menu_shell_cancel(GTK_MENU_SHELL(m));
        });
        wxPoint at = owner.GetWxWindow()->GetScreenPosition() + wxPoint(30, 30);
        SkinKit_TrackPopupMenu(menu.GetSafeHmenu(), TPM_RIGHTBUTTON, at.x, at.y, owner.GetSafeHwnd());
        // Each of the three readings must reach a contrast ratio of 4.5, the skinless menu
        // included.
        EXPECT_GE(plain, 4.5) << "menu text";
        EXPECT_GE(hovered, 4.5) << "the item under the pointer";
        EXPECT_GE(greyed, 4.5) << "a greyed item";

        if (*name) {
            // The box (the first 12 pixels, left of the caption): its
            // strongest edge along the middle row, against the face.
            const vrwx::SkinDef s = SkinOf(name);
            wxImage shot = Screenshot(owner.GetDlgItem(IDC_CHECK)->GetWxWindow());
            ASSERT_TRUE(shot.IsOk());
            double box = 0;
            // Stops at the shot's width if it is narrower than 12 and keeps the strongest contrast
            // found along the middle row.
            for (int x = 0; x < std::min(12, shot.GetWidth()); ++x)
                box = std::max(box, vrwx::ContrastRatio(PixelAt(shot, x, shot.GetHeight() / 2), s.Get(vrwx::SK_FACE)));
            EXPECT_GE(box, 4.5) << "the box of an unticked check box";
        }
        owner.DestroyWindow();
    }
}

// Builds a framed main window whose menu bar has one Options popup, skins the window, then checks
// the popup's style class and that a menu command still reaches the mapped handler.
TEST_F(SkinKit, AMainWindowsMenuBarTakesItsSkinAndDeliversCommands) {
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"COFFEE", L"SKINKIT"));
    vrwx::DlgTemplate t;
    t.id = 102;
    t.caption = L"Veltrisco Recorder";
    t.cx = 200;
    t.cy = 60;
    t.frame = true;
    CDialog main(t);
    ASSERT_TRUE(main.Create(nullptr));
    CMenu bar, tools;
    bar.CreateMenu();
    tools.CreatePopupMenu();
    tools.AppendMenu(MF_STRING, 32838, L"Coffee");
    // The popup's handle is detached from tools and passed as the MF_POPUP entry's id.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(tools.Detach()), L"Options");
    ASSERT_TRUE(main.SetMenu(&bar));
    UINT got = 0;
    main.MapCommand(32838, 0, [&] { got = 32838; });
    ASSERT_TRUE(SkinKit_SkinWindow(main.GetSafeHwnd(), L"MainDialog"));
    wxMenuBar* wxbar = static_cast<wxFrame*>(main.GetWxWindow())->GetMenuBar();
    ASSERT_NE(wxbar, nullptr);
    EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(wxbar->GetMenu(0)->m_menu), "vrskin-Menu"));
    // Rather than clicking, a wxEVT_MENU carrying the wx id mapped from command 32838 is sent
    // through the window's handler. ProcessEvent handles it before returning, so got can be
    // checked at once.
    wxCommandEvent e(wxEVT_MENU, vrwx::WxMenuIdFromCommand(32838));
    e.SetEventObject(wxbar->GetMenu(0));
    main.GetWxWindow()->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(got, 32838u);
    SkinKit_UnskinWindow(main.GetSafeHwnd());
    // Unskinning the window removes the menu class from its bar's popup as well.
    EXPECT_FALSE(gtk_style_context_has_class(gtk_widget_get_style_context(wxbar->GetMenu(0)->m_menu), "vrskin-Menu"));
}

// Exits while a dialog is skinned: the active skin, the window's skinned state, the system colour
// and the style class must all be gone. TearDown then calls SkinKit_Exit a second time.
TEST_F(SkinKit, ExitTakesTheSkinAway) {
    ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, L"METALWORLD", L"SKINKIT"));
    ASSERT_TRUE(SkinKit_SetDialogSkin(L"Dialog"));
    CSampleDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_TRUE(vrwx::SkinKitIsWindowSkinned(&dlg));
    SkinKit_Exit();
    EXPECT_EQ(vrwx::SkinKitActiveSkin(), nullptr);
    EXPECT_FALSE(vrwx::SkinKitIsWindowSkinned(&dlg));
    EXPECT_EQ(GetSysColor(COLOR_MENUBAR), GetDesktopSysColor(COLOR_MENUBAR));
    GtkStyleContext* ctx = gtk_widget_get_style_context(static_cast<GtkWidget*>(dlg.GetWxWindow()->GetHandle()));
    EXPECT_FALSE(gtk_style_context_has_class(ctx, "vrskin-Dialog"));
}

}  // namespace
