// The main window's menu bar as GTK shows it: the enable and check rules
// reach the items when a menu opens, with and without a skin, and pending
// commands are greyed rather than dead.
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <set>

#include "app/MainMenu.h"
#include "platform/wx/logic/ctrlid.h"
#include "e2e_app.h"
#include "platform/wx/skinkit.h"
#include "tests/ui/window_helpers.h"

namespace {

// Fixture for these tests; SkinKit_Exit runs before the base teardown in every test, including
// those that never initialise the skin kit.
class MenuWindowTest : public e2e::MainWindowFixture {
protected:
    void TearDown() override {
        SkinKit_Exit();
        e2e::MainWindowFixture::TearDown();
    }
};

// The GTK state of one command item as read from the screen; both flags default to false, so an
// item that is not a check item reads as unchecked.
struct ShownItem {
    bool sensitive = false;
    bool checked = false;
};

// Finds a top-level menu of the main frame's bar by its title; returns null when the frame has no
// menu bar or no menu has that title, and OpenAndRead reports that null as a failure.
wxMenu* BarMenu(CVeltriscoRecorderDlg& dlg, const wchar_t* title) {
    wxMenuBar* bar = static_cast<wxFrame*>(dlg.GetWxWindow())->GetMenuBar();
    if (!bar) return nullptr;
    const int pos = bar->FindMenu(wxString(title));
    return pos == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<size_t>(pos));
}

// Opens a menu as a click on its title (or on its item in the parent menu)
// does, reads the GTK state of every command item, and closes it.
// owner: the item that opens the menu (for a submenu, its item in the parent).
std::map<UINT, ShownItem> OpenAndRead(wxMenu* menu, GtkWidget* owner = nullptr) {
    std::map<UINT, ShownItem> out;
    // A top-level menu defaults to m_owner as its opener; a submenu's caller passes the submenu's
    // item in the parent menu instead.
    if (menu && !owner) owner = menu->m_owner;
    if (!menu || !owner) {
        ADD_FAILURE() << "no such menu";
        return out;
    }
    GtkWidget* shell = gtk_widget_get_parent(owner);
    // Selecting the owner in its parent shell pops the menu up the way a click does, so the enable
    // and check rules applied on opening are what gets read.
    gtk_menu_shell_select_item(GTK_MENU_SHELL(shell), owner);
    if (!e2e::WaitFor([&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; }, 3000)) {
        ADD_FAILURE() << "the menu did not open";
        return out;
    }
    // The extra 100 ms lets the update made on opening reach the item widgets before they are
    // read.
    e2e::Pump(100);
    for (wxMenuItem* mi : menu->GetMenuItems()) {
        // Separators and submenu items carry no command, so only command items end up in the map.
        if (mi->IsSeparator() || mi->IsSubMenu()) continue;
        GtkWidget* w = mi->GetMenuItem();
        ShownItem s;
        s.sensitive = gtk_widget_is_sensitive(w) != FALSE;
        s.checked = GTK_IS_CHECK_MENU_ITEM(w) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w));
        // Keyed by the application's command id rather than the wx id, so callers look items up by
        // ID_ constants; two items mapping to one command would leave only the last one's state.
        out[vrwx::CommandFromWxMenuId(mi->GetId())] = s;
    }
    // Closing the menu and pumping again leaves no menu open when the next OpenAndRead selects an
    // owner.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shell));
    e2e::Pump(100);
    return out;
}

// ASSERT_TRUE returns only from this helper when the id is missing, so the caller goes on
// checking; SCOPED_TRACE tags each failure with the id.
void ExpectShown(std::map<UINT, ShownItem>& shown, UINT id, bool sensitive, bool checked) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(shown.count(id));
    EXPECT_EQ(shown[id].sensitive, sensitive);
    EXPECT_EQ(shown[id].checked, checked);
}

// Sends the command as a menu selection does: id in the low word, notification code 0, no control
// handle.
void Command(CVeltriscoRecorderDlg& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void CheckRulesReachTheMenus(CVeltriscoRecorderDlg& dlg) {
    // Idle state: Record and Play are enabled, while Pause/Continue and Stop are greyed.
    auto play = OpenAndRead(BarMenu(dlg, L"Record/Play"));
    ExpectShown(play, ID_RECORD, true, false);
    ExpectShown(play, ID_PLAY, true, false);
    ExpectShown(play, ID_PAUSE_CONTINUE, false, false);
    ExpectShown(play, ID_STOP, false, false);

    auto options = OpenAndRead(BarMenu(dlg, L"Options"));
    ExpectShown(options, ID_ALWAYS_ON_TOP, true, false);
    // Always on Top is toggled twice, so the tick is seen to follow each toggle and the window
    // ends unpinned for the later checks.
    Command(dlg, ID_ALWAYS_ON_TOP);
    options = OpenAndRead(BarMenu(dlg, L"Options"));
    ExpectShown(options, ID_ALWAYS_ON_TOP, true, true);
    Command(dlg, ID_ALWAYS_ON_TOP);
    options = OpenAndRead(BarMenu(dlg, L"Options"));
    ExpectShown(options, ID_ALWAYS_ON_TOP, true, false);

    // Every File item as its rule says; one whose window is still to come
    // is greyed, Exit is not.
    auto file = OpenAndRead(BarMenu(dlg, L"File"));
    // Each File item must match MenuRule for the dialog's current menu context; a pending item
    // must in addition be greyed.
    for (auto& [id, s] : file) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s.sensitive, menucmd::MenuRule(id, dlg.GetMenuContext()).enabled);
        if (menucmd::IsPending(id)) {
            EXPECT_FALSE(s.sensitive);
        }
    }
    ExpectShown(file, ID_FILE_EXIT, true, false);
    // Its button too.
    for (UINT id : {static_cast<UINT>(IDC_BTN_RECOPTION), static_cast<UINT>(IDC_BTN_RECWIZARD)}) {
        CWnd* b = dlg.GetDlgItem(static_cast<int>(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->IsWindowEnabled() != FALSE, !menucmd::IsPending(id)) << id;
    }

    // While recording the transport items turn round.
    e2e::Click(dlg, IDC_RECORD);
    // The recording state is asserted first, so the menu read below reflects recording and not a
    // failed start.
    ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
    play = OpenAndRead(BarMenu(dlg, L"Record/Play"));
    ExpectShown(play, ID_RECORD, false, false);
    ExpectShown(play, ID_PLAY, false, false);
    ExpectShown(play, ID_PAUSE_CONTINUE, true, false);
    ExpectShown(play, ID_STOP, true, false);
    e2e::Click(dlg, IDC_STOP);
    play = OpenAndRead(BarMenu(dlg, L"Record/Play"));
    // After Stop the transport items return to the idle rule, shown here by Stop being greyed
    // again.
    ExpectShown(play, ID_STOP, false, false);
}

}  // namespace

TEST_F(MenuWindowTest, EnableAndCheckRulesReachTheGtkMenusWithoutASkin) {
    e2e::SoundForRecorder sound(true);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) { CheckRulesReachTheMenus(dlg); });
}

// Skin is enabled, the kit initialised and a skin loaded and flagged before the window runs, so
// the window starts skinned; the Skins submenu is then expected to tick Coffee.
TEST_F(MenuWindowTest, EnableAndCheckRulesReachTheGtkMenusInASkinAndTheSkinsSubmenuTicksTheSkin) {
    e2e::SoundForRecorder sound(true);
    m_app.m_bEnableSkin = TRUE;
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    ASSERT_TRUE(m_app.LoadSkin(14));
    m_app.m_bSkinLoaded = TRUE;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CheckRulesReachTheMenus(dlg);
        wxMenu* options = BarMenu(dlg, L"Options");
        ASSERT_NE(options, nullptr);
        // The Skins submenu is taken to be the first item of the Options menu.
        wxMenuItem* skinsItem = options->GetMenuItems()[0];
        wxMenu* skins = skinsItem->GetSubMenu();
        ASSERT_NE(skins, nullptr);
        // The submenu opens from its parent, as the mouse does.
        GtkWidget* bar = gtk_widget_get_parent(options->m_owner);
        gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), options->m_owner);
        ASSERT_TRUE(e2e::WaitFor([&] { return gtk_widget_get_mapped(options->m_menu) != FALSE; }, 3000));
        // The owner is the Skins item inside the now-open Options menu, so the selection happens
        // in that menu's shell.
        auto shown = OpenAndRead(skins, skinsItem->GetMenuItem());
        // Deactivating the bar closes the Options menu that was opened above.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
        ExpectShown(shown, ID_SKIN_COFFEE, true, true);
        ExpectShown(shown, ID_SKIN_DEVIOR, true, false);
        ExpectShown(shown, ID_SKIN_DISABLE, true, false);
        // Another skin: applied, ticked, the window minimised and restored.
        Command(dlg, ID_SKIN_DEVIOR);
        // Choosing Deviour sets the skin index to 2 and leaves an active skin in the kit.
        EXPECT_EQ(m_app.m_nSkinIndex, 2);
        EXPECT_EQ(vrwx::SkinKitActiveSkin() != nullptr, true);
        gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), options->m_owner);
        ASSERT_TRUE(e2e::WaitFor([&] { return gtk_widget_get_mapped(options->m_menu) != FALSE; }, 3000));
        // The Skins item is fetched again from Options after the skin change instead of reusing
        // the earlier pointer.
        skinsItem = options->GetMenuItems()[0];
        shown = OpenAndRead(skinsItem->GetSubMenu(), skinsItem->GetMenuItem());
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
        ExpectShown(shown, ID_SKIN_COFFEE, true, false);
        ExpectShown(shown, ID_SKIN_DEVIOR, true, true);
    });
}

TEST_F(MenuWindowTest, ToolsButtonPopsUpTheToolsMenuUnderTheSameRules) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        std::map<std::string, bool> sensitive;
        // The callback reads the sensitivity of each labelled item of the popup and closes it, so
        // the Click below can return.
        uitest::WhenMenuShown([&](GtkWidget* m) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(m));
            for (GList* i = items; i; i = i->next) {
                if (!GTK_IS_MENU_ITEM(i->data) || GTK_IS_SEPARATOR_MENU_ITEM(i->data)) continue;
                const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
                if (label) sensitive[label] = gtk_widget_is_sensitive(GTK_WIDGET(i->data)) != FALSE;
            }
            g_list_free(items);
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(m));
        });
        e2e::Click(dlg, IDC_TOOLS);
        // Six labelled items are expected; separators and items without a label are not counted.
        ASSERT_EQ(sensitive.size(), 6u);
        EXPECT_EQ(sensitive["Recording Schedule..."], true);
        EXPECT_EQ(sensitive["Adjust Audio Properties"], true);
        // Tag Editor and Audio Cutter have no fixed state here; they must simply follow their rule
        // for the current context.
        EXPECT_EQ(sensitive["Tag Editor"], menucmd::MenuRule(ID_TOOLS_TAGEDITOR, dlg.GetMenuContext()).enabled);
        EXPECT_EQ(sensitive["Audio Cutter"], menucmd::MenuRule(ID_TOOLS_AUDIOCUTTER, dlg.GetMenuContext()).enabled);
    });
}

TEST_F(MenuWindowTest, EachSkinFromTheMenuColoursTheMainWindowAndADialog) {
    m_app.m_bEnableSkin = TRUE;
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    ASSERT_TRUE(m_app.LoadSkin(14));
    m_app.m_bSkinLoaded = TRUE;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        std::set<COLORREF> mainFaces;
        // For every skin command: apply it, check the stored index, and take the skin's face
        // colour as the expected pixel colour.
        for (const menucmd::SkinCommand& k : menucmd::SkinCommands()) {
            SCOPED_TRACE(PathToUtf8(CString(k.text)));
            Command(dlg, k.id);
            EXPECT_EQ(m_app.m_nSkinIndex, k.index);
            const vrwx::SkinDef* skin = vrwx::SkinKitActiveSkin();
            ASSERT_NE(skin, nullptr);
            const COLORREF face = skin->Get(vrwx::SK_FACE);
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }, 3000));
            // The new colours show once the window has repainted (bounded).
            COLORREF mainPixel = 0;
            // WaitFor's result is ignored; the EXPECT below judges the last pixel read, taken 4
            // pixels in from the bottom-right corner, within a colour distance of 8.
            e2e::WaitFor([&] {
                const wxImage shot = uitest::Screenshot(dlg.GetWxWindow());
                if (shot.IsOk()) mainPixel = uitest::PixelAt(shot, shot.GetWidth() - 4, shot.GetHeight() - 4);
                return uitest::ColorDistance(mainPixel, face) <= 8;
            }, 3000);
            EXPECT_LE(uitest::ColorDistance(mainPixel, face), 8) << uitest::Hex(mainPixel) << " " << uitest::Hex(face);
            // The set keeps only distinct pixels, so the closing check fails when most skins paint
            // the same face.
            mainFaces.insert(mainPixel);
            // A dialog opened now wears it too.
            COLORREF dialogPixel = 0;
            // The hook runs when a dialog goes modal; it cancels the dialog so that Command
            // returns, and the earlier hook is put back afterwards.
            auto previous = CDialog::SetModalHook([&](CDialog& d) {
                // The dialog may not have painted yet on a loaded machine: look
                // again until it shows its face (bounded), then judge the last look.
                e2e::WaitFor([&] {
                    const wxImage s = uitest::Screenshot(d.GetWxWindow());
                    if (s.IsOk()) dialogPixel = uitest::PixelAt(s, s.GetWidth() - 4, s.GetHeight() - 4);
                    return uitest::ColorDistance(dialogPixel, face) <= 8;
                }, 3000);
                d.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            // Recording Schedule is the dialog opened to check that a new dialog takes the skin.
            Command(dlg, ID_TOOLS_SCHEDULE);
            CDialog::SetModalHook(previous);
            EXPECT_LE(uitest::ColorDistance(dialogPixel, face), 8) << uitest::Hex(dialogPixel) << " " << uitest::Hex(face);
        }
        EXPECT_GE(mainFaces.size(), 5u) << "the skins hardly differ";
    });
}
