// Every item of the main menu and of the Tools button's menu, reached as a
// user reaches it: the pointer (XTest) clicks the menu bar's title (and the
// Skins item for its submenu), waits, and clicks the item. One table says
// what each item does; a command whose window is still to come is listed
// as pending and must show greyed. F1 opens the help page as Help Topics
// does.
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <filesystem>
#include <set>
#include <typeinfo>

#include "app/AboutDlg.h"
#include "app/DlgAudioCutter.h"
#include "app/DlgBatchAdd.h"
#include "app/DlgRenTemplate.h"
#include "app/DlgRecSched.h"
#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/MainMenu.h"
#include "app/RecOptionPanel.h"
#include "app/SplashWnd.h"
#include "app/core/ProductStrings.h"
#include "e2e_app.h"
#include "platform/wx/filedlg.h"
#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/skinkit.h"
#include "tests/ui/window_helpers.h"
#include "tests/ui/x_input.h"
#include "ui/DlgMsg.h"
#include "ui/logic/shell.h"

// Last: the X headers' macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using uitest::ScreenCentre;
using uitest::XInput;

// A menu opened by the pointer ignores a release that comes within half a
// second of its opening (the end of the click that opened it).
constexpr DWORD kMenuSettleMs = 650;

// Looks up the menu-bar menu whose title is exactly `title`. The static_cast assumes the dialog's
// wx window is a wxFrame. With no menu bar or no matching title it returns nullptr, which
// ClickMenuBarItem reports as "not found" instead of failing.
wxMenu* BarMenu(CVeltriscoRecorderDlg& dlg, const std::wstring& title) {
    wxMenuBar* bar = static_cast<wxFrame*>(dlg.GetWxWindow())->GetMenuBar();
    if (!bar) return nullptr;
    const int pos = bar->FindMenu(wxString(title));
    return pos == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<size_t>(pos));
}

// Finds a direct child of `menu` whose wx id maps back to command `id` through
// vrwx::CommandFromWxMenuId. Separators and submenu entries are skipped. Items inside a submenu
// are found by passing the submenu itself. A null menu gives nullptr.
wxMenuItem* ItemOf(wxMenu* menu, UINT id) {
    if (!menu) return nullptr;
    for (wxMenuItem* mi : menu->GetMenuItems())
        if (!mi->IsSeparator() && !mi->IsSubMenu() && vrwx::CommandFromWxMenuId(mi->GetId()) == id) return mi;
    return nullptr;
}

// Matches submenu entries only, by their displayed label text (GetItemLabelText), so `text` must
// be the label as shown, e.g. "Skins".
wxMenuItem* SubmenuItem(wxMenu* menu, const std::wstring& text) {
    if (!menu) return nullptr;
    for (wxMenuItem* mi : menu->GetMenuItems())
        if (mi->IsSubMenu() && mi->GetItemLabelText() == wxString(text)) return mi;
    return nullptr;
}

// What the pointer found at the item.
struct Reached {
    // True only once the item was located in its menu; RunRows asserts it for every row.
    bool found = false;
    // GTK's sensitivity of the item; a pending command must read false here, every other one true.
    bool sensitive = false;
    // The label as the menu shows it, compared with the row's label.
    std::string label;
};

// Opens the menu bar's menu `title` (and its submenu `sub`) with the
// pointer and clicks the item of command id when it is enabled; a greyed
// item is left alone and the menu closed with Escape.
Reached ClickMenuBarItem(XInput& x, CVeltriscoRecorderDlg& dlg, const std::wstring& title, const std::wstring& sub,
                         UINT id) {
    // All fields start false or empty, so each early return reports "not found".
    Reached r;
    wxMenu* menu = BarMenu(dlg, title);
    if (!menu) return r;
    int px, py;
    // m_owner is the title's widget in the bar; its centre is where the pointer clicks to open the
    // menu.
    if (!ScreenCentre(menu->m_owner, &px, &py)) {
        ADD_FAILURE() << "the menu bar's title is not on the screen";
        return r;
    }
    // The first click after the window shows may find the toolkit not
    // ready to take the pointer: the menu then closes at once; click again.
    bool open = false;
    // Up to three tries. After each click it waits up to 3 s for the popup to be mapped, pumps the
    // settle time, then checks again, because a menu that closed at once only shows up after the
    // pump. A failed try ends with Escape and a short pump, so the next click starts with no menu
    // open.
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        x.Click(px, py);
        open = e2e::WaitFor([&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; }, 3000);
        // This pump also makes the later click on an item come after the half second in which the
        // menu ignores releases.
        e2e::Pump(kMenuSettleMs);
        open = open && gtk_widget_get_mapped(menu->m_menu);
        if (!open) {
            x.Key(XK_Escape);
            e2e::Pump(300);
        }
    }
    if (!open) {
        ADD_FAILURE() << "the menu did not open under the pointer";
        return r;
    }
    // Only the Skins rows pass a submenu name; the others go straight to the item lookup.
    if (!sub.empty()) {
        wxMenuItem* subItem = SubmenuItem(menu, sub);
        if (!subItem || !ScreenCentre(subItem->GetMenuItem(), &px, &py)) {
            ADD_FAILURE() << "no submenu item";
            x.Key(XK_Escape);
            return r;
        }
        // From here on `menu` is the submenu, so the mapped-wait and ItemOf both look inside it.
        menu = subItem->GetSubMenu();
        // The pointer resting on the item opens its submenu.
        x.MoveTo(px, py);
        // Hovering alone opens the submenu; the wait gives it up to 3 s to be mapped before the
        // settle pump.
        if (!e2e::WaitFor([&] { return gtk_widget_get_mapped(menu->m_menu) != FALSE; }, 3000)) {
            ADD_FAILURE() << "the submenu did not open under the pointer";
            x.Key(XK_Escape);
            return r;
        }
        e2e::Pump(kMenuSettleMs);
    }
    // The id is matched through the wx id mapping, not by label, so RunRows can compare the label
    // separately.
    wxMenuItem* item = ItemOf(menu, id);
    // An item that is not there leaves the menu open; the Escapes close the submenu and then the
    // menu before returning found=false.
    if (!item) {
        x.Key(XK_Escape);
        x.Key(XK_Escape);
        e2e::Pump(200);
        return r;
    }
    // Found, label and sensitivity are read before any click, so a greyed item is still reported
    // with its label.
    r.found = true;
    r.label = item->GetItemLabelText().utf8_string();
    GtkWidget* w = item->GetMenuItem();
    r.sensitive = gtk_widget_is_sensitive(w) != FALSE;
    // A greyed item is not clicked, and neither is one with no on-screen centre; the menu is
    // closed with Escape and the result says whether it was sensitive.
    if (!r.sensitive || !ScreenCentre(w, &px, &py)) {
        x.Key(XK_Escape);
        x.Key(XK_Escape);
        e2e::Pump(200);
        return r;
    }
    // Returns straight after the click; the caller's row check waits for the command's effect.
    x.Click(px, py);
    return r;
}

// The Tools button clicked by the pointer; once its menu shows and has
// settled, the pointer clicks the item labelled `label` (the menu is built
// afresh for every popup).
Reached ClickToolsButtonItem(XInput& x, CVeltriscoRecorderDlg& dlg, const std::string& label) {
    // Shared so the timeout callback can keep writing to the result even if the wait below gives
    // up and this function returns first. The caller receives a copy.
    auto r = std::make_shared<Reached>();
    // No Tools button means the result stays "not found".
    CWnd* button = dlg.GetDlgItem(IDC_TOOLS);
    if (!button) return *r;
    RECT b;
    // Screen coordinates of the button; its centre is clicked below.
    button->GetWindowRect(&b);
    XInput* input = &x;
    // Registered before the click: the callback receives the popup's GtkMenu once it shows.
    // Everything it needs is captured by value.
    uitest::WhenMenuShown([r, input, label](GtkWidget* m) {
        // Later, from the popup's own loop.
        struct Pending {
            std::shared_ptr<Reached> r;
            XInput* input;
            std::string label;
            GtkWidget* menu;
        };
        // g_timeout_add takes a plain function and a gpointer, so the captures travel in a
        // heap-allocated Pending. The callback adopts it into a unique_ptr, which frees it on
        // every path.
        auto* p = new Pending{r, input, label, m};
        // Waits the same settle time as the menu-bar path, so the click is not swallowed as the
        // end of the opening click.
        g_timeout_add(kMenuSettleMs, [](gpointer data) -> gboolean {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            GtkWidget* target = nullptr;
            // The list returned by gtk_container_get_children is freed after the scan; the widgets
            // it points to are not.
            GList* items = gtk_container_get_children(GTK_CONTAINER(p->menu));
            for (GList* i = items; i; i = i->next) {
                // Only real menu items are considered. The label must match exactly, and if
                // several do, the last one wins.
                if (!GTK_IS_MENU_ITEM(i->data) || GTK_IS_SEPARATOR_MENU_ITEM(i->data)) continue;
                const gchar* text = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
                // gtk_menu_item_get_label can return null for an item with no label text, hence
                // the check.
                if (text && p->label == text) target = GTK_WIDGET(i->data);
            }
            g_list_free(items);
            int px, py;
            if (target) {
                p->r->found = true;
                p->r->label = p->label;
                p->r->sensitive = gtk_widget_is_sensitive(target) != FALSE;
            }
            // Clicks only an item that was found, is sensitive and has an on-screen centre. In
            // every other case the menu shell is deactivated so the popup closes and its loop
            // returns.
            if (target && p->r->sensitive && ScreenCentre(target, &px, &py))
                p->input->Click(px, py);
            else
                gtk_menu_shell_deactivate(GTK_MENU_SHELL(p->menu));
            // One-shot timeout.
            return G_SOURCE_REMOVE;
        }, p);
    });
    // Clicks the button's centre; for a rect with left 100 and right 180 the x is 140.
    x.ClickSlowly((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // The popup's loop runs inside this pump; the command comes after it.
    e2e::WaitFor([&] { return r->found && uitest::FindVisibleMenu() == nullptr; }, 5000);
    return *r;
}

// Both the stopped and the monitoring states count as idle, so a Stop row passes whichever one the
// engine returns to.
bool Idle(CVeltriscoRecorderDlg& dlg) {
    const int s = dlg.Engine().GetState();
    return s == MEDIA_STOP || s == MEDIA_MONITOR;
}


// Fixture that hooks the shell, the file and folder choosers and modal dialogs, so each menu
// item's effect can be observed without a desktop or a user.
class MenuBarTest : public e2e::MainWindowFixture {
public:
    // These accessors let the table's free lambdas reach the fixture's message-box recorder and
    // application object.
    CMessageBoxRecorder& SystemBoxes() { return m_systemBoxes; }
    CVeltriscoRecorderApp& App() { return m_app; }

    struct Row;
    using Step = std::function<void(MenuBarTest&, CVeltriscoRecorderDlg&)>;
    using Check = std::function<bool(MenuBarTest&, CVeltriscoRecorderDlg&)>;

    // One item of a menu and what it does. menu "" is the Tools button's
    // popup, sub the submenu ("Skins").
    struct Row {
        // The menu-bar title exactly as shown, or "" for the Tools button's popup.
        const wchar_t* menu;
        const wchar_t* sub;
        // Matched through the wx id mapping for menu-bar rows and checked with menucmd::IsPending;
        // the Tools button's popup is searched by label instead.
        UINT id;
        // Exact label text; the Tools button rows find their item by it.
        const char* label;
        // Used only in the trace shown when a row fails.
        const char* effect;
        Step prepare;  // may be empty
        // RunRows polls it for up to 8 s after the click.
        Check done;    // true once the effect is seen
    };

    // Each hook records what the app asked for and answers without any real window or program.
    // m_music is joined to file names by plain concatenation in Tone and in the checks.
    void SetUp() override {
        e2e::MainWindowFixture::SetUp();
        // Saved because the Tools rows prepend the fake bin folder to PATH; TearDown puts it back.
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The process id in the name keeps concurrent runs from sharing one fake bin folder.
        m_bin = testing::TempDir() + "vr_menubar_bin_" + std::to_string(getpid());
        fs::create_directories(m_bin);
        m_music = PathToUtf8(m_app.m_strMyMusicFolder);
        SetShellOpenHook([this](const CString& uri) {
            m_opened.push_back(PathToUtf8(uri));
            return true;
        });
        // Answers with m_chosenFiles and returns false, as Cancel does, when that list is empty.
        SetFileDialogHook([this](const FileDialogRequest& req, std::vector<CString>* paths, DWORD* index) {
            m_fileDialogs.push_back(PathToUtf8(req.title));
            *paths = m_chosenFiles;
            *index = 6;
            return !m_chosenFiles.empty();
        });
        // Always answers with the "moved" folder under m_music, which the Move row creates
        // beforehand.
        SetFolderDialogHook([this](const FolderDialogRequest& req, CString* folder) {
            m_folderDialogs.push_back(PathToUtf8(req.title));
            *folder = Utf8ToWide(m_music + "moved");
            return true;
        });
    }
    // SkinKit_Exit runs after every test, not only the skin test that initialises it.
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_bin);
        SetShellOpenHook(nullptr);
        SetFileDialogHook(nullptr);
        SetFolderDialogHook(nullptr);
        SkinKit_Exit();
        e2e::MainWindowFixture::TearDown();
    }

    // Writes a shell script that stores its arguments, one per line, in <name>.args and overwrites
    // that file on each run. For example, `pavucontrol --tab=4` leaves "--tab=4\n", which is what
    // the rows compare.
    void FakeProgram(const std::string& name) {
        const std::string path = m_bin + "/" + name;
        // The temporary stream is closed at the end of this statement, before the permissions are
        // set.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << m_bin << "/" << name << ".args\"\n";
        // owner_all replaces the permissions: read, write and execute for the owner only.
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string FakeArgs(const std::string& name) { return e2e::ReadText(m_bin + "/" + name + ".args"); }

    // Makes a 10 s, 440 Hz, stereo, 16-bit, 44.1 kHz tone with sox. "; echo $?" makes Run's output
    // sox's exit status, so "0" means the file was written.
    std::string Tone(const std::string& name) {
        const std::string path = m_music + name;
        EXPECT_EQ(e2e::Run("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 10 sine 440; echo $?"), "0");
        return path;
    }

    // Every modal dialog opened from an item: its class is recorded, the
    // row's handler (when set) sees it, then it is closed as Cancel does.
    void WatchDialogs() {
        // The hook replaced here is kept so StopWatchingDialogs can put it back.
        m_previousHook = CDialog::SetModalHook([this](CDialog& d) {
            // The recorded name is what DialogSeen compares with typeid(T).name() of a dialog
            // class.
            m_dialogs.push_back(typeid(d).name());
            if (m_onDialog) m_onDialog(d);
            // A Cancel click ends the modal loop, so the item's command returns and the next row
            // can run.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    }
    void StopWatchingDialogs() { CDialog::SetModalHook(m_previousHook); }
    template <class T>
    bool DialogSeen() const {
        // Only the last recorded dialog counts. RunRows clears the record before each click, so
        // this means "the click opened a T last".
        return !m_dialogs.empty() && m_dialogs.back() == typeid(T).name();
    }

    // Runs the rows of the table of menu `menu` ("" the Tools button's);
    // Exit only when asked for.
    void RunRows(CVeltriscoRecorderDlg& dlg, const std::vector<Row>& rows, const wchar_t* menu, bool exit = false) {
        // The table is walked in order, and each row's prepare relies on the state the earlier
        // rows of the same menu left behind.
        XInput x;
        // The splash takes the first click that comes while it shows; and a
        // menu opened in the first moments after it went did not show.
        ASSERT_TRUE(e2e::WaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));
        e2e::Pump(1000);
        for (const Row& row : rows) {
            // Exit rows run only when `exit` is true and all others only when it is false, so
            // RunRows(dlg, rows, L"File", true) clicks Exit alone.
            if (std::wstring(row.menu) != menu || (row.id == ID_FILE_EXIT) != exit) continue;
            SCOPED_TRACE(std::string(row.label) + " (" + std::to_string(row.id) + "): " + row.effect);
            // prepare runs before m_dialogs is cleared, so anything it opens does not count toward
            // DialogSeen.
            if (row.prepare) row.prepare(*this, dlg);
            m_dialogs.clear();
            ASSERT_TRUE(e2e::WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }, 3000));
            e2e::Pump(150);
            // A non-empty menu title goes through the menu bar; "" goes through the Tools button
            // by label.
            const Reached r = *row.menu ? ClickMenuBarItem(x, dlg, row.menu, row.sub, row.id)
                                        : ClickToolsButtonItem(x, dlg, row.label);
            ASSERT_TRUE(r.found) << "the item is not in its menu";
            EXPECT_EQ(r.label, row.label);
            // A pending row is only checked for being greyed. Its prepare has still run, but its
            // done check is skipped.
            if (menucmd::IsPending(row.id)) {
                // Its window is still to come: greyed, never dead.
                EXPECT_FALSE(r.sensitive);
                std::printf("pending: %s\n", row.label);
                continue;
            }
            ASSERT_TRUE(r.sensitive) << "greyed";
            // The effect is polled rather than checked once, since commands complete after the
            // click returns.
            EXPECT_TRUE(e2e::WaitFor([&] { return row.done(*this, dlg); }, 8000)) << "the item did not do its work";
            e2e::Pump(100);
        }
    }

    // Saved PATH, the per-test fake bin folder, and the music folder the tones are written to.
    std::string m_oldPath, m_bin, m_music;
    // URIs sent to the desktop's handler, chooser titles in the order asked, and the class names
    // of modal dialogs.
    std::vector<std::string> m_opened, m_fileDialogs, m_folderDialogs, m_dialogs;
    // The answer for the next file chooser; the prepare steps set it before each add.
    std::vector<CString> m_chosenFiles;
    // Called for each modal dialog before it is cancelled; Picture() is set here for screenshots.
    std::function<void(CDialog&)> m_onDialog;
    CDialog::ModalHook m_previousHook;
    // Toggle rows record the state in prepare and expect it changed in done.
    bool m_flagBefore = false;
};

using D = CVeltriscoRecorderDlg;
using T = MenuBarTest;

// Takes a picture of a modal dialog beside the main window.
std::function<void(CDialog&)> Picture(const char* name) {
    // Does nothing unless VR_SCREENSHOT_DIR is set. Every caller passes a string literal, so
    // `name` outlives the lambda.
    return [name](CDialog& d) {
        if (!std::getenv("VR_SCREENSHOT_DIR")) return;
        if (CWnd* main = AfxGetMainWnd()) e2e::PlaceForPicture(d, *main);
        e2e::Screenshot(name);
    };
}

// The table: every item of the main menu, in menu order within each menu,
// and the Tools button's menu; what clicking it must do.
std::vector<MenuBarTest::Row> Table() {
    // List counts across the File rows: add 3; remove three.wav leaves 2; add spare.wav (3) and
    // delete it (2); Batch Add is cancelled (2); re-add three.wav (3) and clear (0); add one and
    // two (2); move two leaves one.wav for Record/Play.
    return {
        // File
        {L"File", L"", ID_FILE_ADDFILES, "Add File(s)...", "a file chooser; the chosen files are listed",
         [](T& t, D&) {
             // The tones exist before the click; the chooser hook hands back all three paths.
             t.m_chosenFiles = {Utf8ToWide(t.Tone("one.wav")), Utf8ToWide(t.Tone("two.wav")),
                                Utf8ToWide(t.Tone("three.wav"))};
         },
         [](T& t, D& d) { return t.m_fileDialogs.size() == 1 && d.FileList().GetRowCount() == 3; }},
        {L"File", L"", ID_FILE_REMOVESELECTED, "Remove Selected...", "the selected row leaves the list, not the disk",
         [](T&, D& d) {
             // Row 2 is three.wav, the third one added; the check confirms the file is still on
             // disk.
             d.FileList().DeselectAll();
             d.FileList().SetSelected(2, true);
         },
         [](T& t, D& d) { return d.FileList().GetRowCount() == 2 && fs::exists(t.m_music + "three.wav"); }},
        {L"File", L"", ID_FILE_DELETEFROMDISK, "Delete from the Disk", "asks, then the file goes to the trash",
         [](T& t, D& d) {
             // spare.wav is added straight through the command, so it becomes row 2 again. A Yes
             // is queued for the confirmation, and the check expects exactly one box.
             t.m_chosenFiles = {Utf8ToWide(t.Tone("spare.wav"))};
             d.FileList().DeselectAll();
             d.SendMessage(WM_COMMAND, ID_FILE_ADDFILES, 0);
             d.FileList().DeselectAll();
             d.FileList().SetSelected(2, true);
             t.SystemBoxes().Clear();
             t.SystemBoxes().QueueAnswer(IDYES);
         },
         [](T& t, D& d) {
             return t.SystemBoxes().Count() == 1 && d.FileList().GetRowCount() == 2 &&
                    !fs::exists(t.m_music + "spare.wav");
         }},
        {L"File", L"", ID_FILE_BATCHADD, "Batch Add...", "the batch add dialog opens (and is cancelled)",
         [](T& t, D&) { t.m_onDialog = Picture("batch-add"); },
         [](T& t, D& d) { return t.DialogSeen<CDlgBatchAdd>() && d.FileList().GetRowCount() == 2; }},
        {L"File", L"", ID_FILE_CLEARLIST, "Clear FileList", "the list is emptied while idle",
         [](T& t, D& d) {
             // Screenshots stop here. Re-adding three.wav gives Clear three rows to remove.
             t.m_onDialog = nullptr;
             t.m_chosenFiles = {Utf8ToWide(t.m_music + "three.wav")};
             d.SendMessage(WM_COMMAND, ID_FILE_ADDFILES, 0);
         },
         [](T&, D& d) { return d.FileList().GetRowCount() == 0; }},
        {L"File", L"", ID_FILE_TAGSETTINGS, "Tag Settings...", "the tag settings window shows",
         [](T& t, D& d) {
             // Two rows, for the Move and Go to the Folder rows that follow.
             t.m_chosenFiles = {Utf8ToWide(t.m_music + "one.wav"), Utf8ToWide(t.m_music + "two.wav")};
             d.SendMessage(WM_COMMAND, ID_FILE_ADDFILES, 0);
         },
         [](T&, D& d) { return d.TagOptionWindow() && d.TagOptionWindow()->IsWindowVisible(); }},
        {L"File", L"", ID_FILE_MOVESELECTED, "Move Selected Files to...",
         "a folder chooser; the selected file moves there and leaves the list",
         [](T& t, D& d) {
             if (std::getenv("VR_SCREENSHOT_DIR")) {
                 // Relies on the Tag Settings row having left the window open.
                 e2e::PlaceForPicture(*d.TagOptionWindow(), d);
                 e2e::Screenshot("tag-settings");
             }
             // OK closes the tag settings window before the next click.
             d.TagOptionWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
             fs::create_directories(t.m_music + "moved");
             d.FileList().DeselectAll();
             // Row 1 is two.wav, which the check expects under moved/.
             d.FileList().SetSelected(1, true);
         },
         [](T& t, D& d) {
             return t.m_folderDialogs.size() == 1 && fs::exists(t.m_music + "moved/two.wav") &&
                    !fs::exists(t.m_music + "two.wav") && d.FileList().GetRowCount() == 1;
         }},
        {L"File", L"", ID_FILE_GOTOFOLDER, "Go to the Folder", "the row's folder goes to the desktop's handler",
         [](T& t, D& d) {
             t.m_opened.clear();
             d.FileList().DeselectAll();
             d.FileList().SetSelected(0, true);
         },
         [](T& t, D&) {
             std::string folder = t.m_music;
             while (!folder.empty() && folder.back() == '/') folder.pop_back();
             return t.m_opened.size() == 1 && t.m_opened[0].rfind("file://" + folder, 0) == 0;
         }},
        // Record/Play (one row listed: one.wav; the recording adds one).
        {L"Record/Play", L"", ID_PLAY, "Play", "the selected file plays",
         [](T&, D& d) {
             // one.wav is the only row left, and it is the file that plays.
             d.FileList().DeselectAll();
             d.FileList().SetSelected(0, true);
         },
         [](T&, D& d) { return d.Engine().GetState() == MEDIA_PLAY; }},
        {L"Record/Play", L"", ID_PAUSE_CONTINUE, "Pause/Continue", "playback pauses", nullptr,
         [](T&, D& d) { return d.Engine().GetState() == MEDIA_PLAY_PAUSE; }},
        {L"Record/Play", L"", ID_PAUSE_CONTINUE, "Continue", "playback goes on", nullptr,
         [](T&, D& d) { return d.Engine().GetState() == MEDIA_PLAY; }},
        {L"Record/Play", L"", ID_STOP, "Stop", "playback stops", nullptr, [](T&, D& d) { return Idle(d); }},
        {L"Record/Play", L"", ID_RECORD, "Record", "a recording starts",
         [](T&, D& d) { d.FileList().DeselectAll(); },
         [](T&, D& d) { return d.Engine().GetState() == MEDIA_RECORD; }},
        {L"Record/Play", L"", ID_STOP, "Stop", "the recording stops", nullptr, [](T&, D& d) { return Idle(d); }},
        {L"Record/Play", L"", ID_PLAY_FILELIST, "Play FileList", "the list plays from the selected row",
         [](T&, D& d) {
             d.FileList().DeselectAll();
             // Playing the list sets m_bPlayList, which tells it apart from the single Play row.
             d.FileList().SetSelected(0, true);
         },
         [](T&, D& d) { return d.Engine().GetState() == MEDIA_PLAY && d.FileList().m_bPlayList; }},
        {L"Record/Play", L"", ID_STOP, "Stop", "the list stops", nullptr, [](T&, D& d) { return Idle(d); }},
        // Options, with the Skins submenu (the run starts in Light Blue).
        {L"Options", L"Skins", ID_SKIN_COFFEE, "Coffee", "skin 14", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 14; }},
        {L"Options", L"Skins", ID_SKIN_LIGHTBLUE, "Light Blue", "skin 6", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 6; }},
        {L"Options", L"Skins", ID_SKIN_DEVIOR, "Devior", "skin 2", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 2; }},
        {L"Options", L"Skins", ID_SKIN_PURPLEOCEAN, "Purple Ocean", "skin 5", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 5; }},
        {L"Options", L"Skins", ID_SKIN_DARKAREA, "Dark Area", "skin 7", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 7; }},
        {L"Options", L"Skins", ID_SKIN_METALWORLD, "Metal World", "skin 13", nullptr,
         [](T& t, D&) { return t.App().m_nSkinIndex == 13; }},
        {L"Options", L"Skins", ID_SKIN_DISABLE, "Disable Skin (Restart Required)",
         "only what is stored changes: the look stays", nullptr,
         [](T& t, D& d) { return d.SkinEnabled() == FALSE && t.App().m_nSkinIndex == 13; }},
        {L"Options", L"", ID_SHOW_FILELIST, "Show FileList", "the file list panel shows",
         [](T& t, D& d) { t.m_flagBefore = d.FileListPanel() && d.FileListPanel()->IsWindowVisible(); },
         [](T& t, D& d) { return (d.FileListPanel() && d.FileListPanel()->IsWindowVisible()) != t.m_flagBefore; }},
        {L"Options", L"", ID_SHOW_RECOPTION, "Show Record Option",
         "the Record Option panel shows, the file list goes",
         [](T& t, D& d) { t.m_flagBefore = d.RecOptionPanel() && d.RecOptionPanel()->IsVisible(); },
         [](T& t, D& d) {
             // The Record Option panel must change state, and while it shows the file list panel
             // must not.
             const bool shown = d.RecOptionPanel() && d.RecOptionPanel()->IsVisible();
             return shown != t.m_flagBefore &&
                    !(shown && d.FileListPanel() && d.FileListPanel()->IsWindowVisible());
         }},
        {L"Options", L"", ID_ALWAYS_ON_TOP, "Always On Top", "the window is kept on top",
         [](T& t, D& d) { t.m_flagBefore = d.Options().m_bAlwaysOnTop != 0; },
         [](T& t, D& d) { return (d.Options().m_bAlwaysOnTop != 0) != t.m_flagBefore; }},
        // Tools
        {L"Tools", L"", ID_TOOLS_TAGEDITOR, "Tag Editor", "the tag editor shows", nullptr,
         [](T&, D& d) { return d.TagEditorWindow() && d.TagEditorWindow()->IsWindowVisible(); }},
        {L"Tools", L"", ID_TOOLS_AUDIOCUTTER, "Audio Cutter", "the audio cutter opens (and is closed)",
         [](T&, D& d) {
             // The editor opened by the previous row is hidden afterwards, so the Tools button row
             // can see it shown again.
             if (d.TagEditorWindow() && std::getenv("VR_SCREENSHOT_DIR")) {
                 e2e::PlaceForPicture(*d.TagEditorWindow(), d);
                 e2e::Screenshot("tag-editor");
             }
             if (d.TagEditorWindow()) d.TagEditorWindow()->ShowWindow(SW_HIDE);
         },
         [](T& t, D&) { return t.DialogSeen<CDlgAudioCutter>(); }},
        {L"Tools", L"", ID_TOOLS_AUDIOPROPERTIES, "Adjust Audio Properties", "pavucontrol --tab=5",
         [](T& t, D&) {
             // The fake bin folder goes first on PATH, so the app finds the fake pavucontrol; the
             // two rows after this one reuse it.
             setenv("PATH", (t.m_bin + ":" + t.m_oldPath).c_str(), 1);
             t.FakeProgram("pavucontrol");
         },
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=5\n"; }},
        {L"Tools", L"", ID_TOOLS_RECORDCONTROL, "Open Record Device Control", "pavucontrol --tab=4", nullptr,
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=4\n"; }},
        {L"Tools", L"", ID_TOOLS_PLAYBACKCONTROL, "Open Playback Device Control", "pavucontrol --tab=3", nullptr,
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=3\n"; }},
        {L"Tools", L"", ID_TOOLS_SCHEDULE, "Recording Schedule...", "the schedule dialog opens (and is cancelled)",
         nullptr, [](T& t, D&) { return t.DialogSeen<CDlgRecSched>(); }},
        // Help
        {L"Help", L"", ID_HELP_TOPICS, "Help Topics", "the help page beside the program, to the desktop's handler",
         [](T& t, D&) { t.m_opened.clear(); },
         [](T& t, D&) {
             // The help page is the program folder joined directly with "help.html".
             return t.m_opened.size() == 1 && t.m_opened[0] == "file://" + PathToUtf8(t.App().m_strProgramFolder) +
                                                                   "help.html";
         }},
        {L"Help", L"", ID_HELP_SUPPORT, "Feedback and Support", "the support page, to the desktop's handler",
         [](T& t, D&) { t.m_opened.clear(); },
         [](T& t, D&) {
             // The expected URI comes from CVersionSpecial, the same source as the app's product
             // strings.
             return t.m_opened.size() == 1 && t.m_opened[0] == PathToUtf8(CVersionSpecial().GetSupportPage());
         }},
        {L"Help", L"", ID_HELP_HOME, "Veltrisco Home", "the home page, to the desktop's handler",
         [](T& t, D&) { t.m_opened.clear(); },
         [](T& t, D&) {
             return t.m_opened.size() == 1 && t.m_opened[0] == PathToUtf8(CVersionSpecial().GetHomePage());
         }},
        {L"Help", L"", ID_HELP_ABOUT, "About Veltrisco Recorder", "the About box opens (and is closed)", nullptr,
         [](T& t, D&) { return t.DialogSeen<CAboutDlg>(); }},
        // The Tools button's menu: the Tools items again.
        {L"", L"", ID_TOOLS_TAGEDITOR, "Tag Editor", "the tag editor shows",
         [](T&, D& d) {
             // Hides the editor left open by the Tools menu row, so its showing proves this click.
             if (d.TagEditorWindow()) d.TagEditorWindow()->ShowWindow(SW_HIDE);
         },
         [](T&, D& d) { return d.TagEditorWindow() && d.TagEditorWindow()->IsWindowVisible(); }},
        {L"", L"", ID_TOOLS_AUDIOCUTTER, "Audio Cutter", "the audio cutter opens (and is closed)",
         [](T&, D& d) {
             if (d.TagEditorWindow()) d.TagEditorWindow()->ShowWindow(SW_HIDE);
         }, [](T& t, D&) { return t.DialogSeen<CDlgAudioCutter>(); }},
        {L"", L"", ID_TOOLS_AUDIOPROPERTIES, "Adjust Audio Properties", "pavucontrol --tab=5",
         [](T& t, D&) {
             // TearDown restored PATH after the Tools menu rows ran in this same test? No: both
             // run in one test, and the fake is written again so its args file is fresh.
             setenv("PATH", (t.m_bin + ":" + t.m_oldPath).c_str(), 1);
             t.FakeProgram("pavucontrol");
         },
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=5\n"; }},
        {L"", L"", ID_TOOLS_RECORDCONTROL, "Open Record Device Control", "pavucontrol --tab=4", nullptr,
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=4\n"; }},
        {L"", L"", ID_TOOLS_PLAYBACKCONTROL, "Open Playback Device Control", "pavucontrol --tab=3", nullptr,
         [](T& t, D&) { return t.FakeArgs("pavucontrol") == "--tab=3\n"; }},
        {L"", L"", ID_TOOLS_SCHEDULE, "Recording Schedule...", "the schedule dialog opens (and is cancelled)",
         nullptr, [](T& t, D&) { return t.DialogSeen<CDlgRecSched>(); }},
        // Last: the window goes.
        {L"File", L"", ID_FILE_EXIT, "Exit", "the exit sequence ends the main window", nullptr,
         [](T&, D& d) { return d.Ended(); }},
    };
}

// The main window's buttons whose window is still to come, with what
// clicking them does once it is there.
struct ButtonRow {
    // A command id of a main-window button.
    UINT id;
    // Shown in the trace and printed when the button is pending.
    const char* what;
};
// Only buttons whose window is still to come; the test checks each one's greyed state against
// menucmd::IsPending.
const std::vector<ButtonRow> kButtons = {
    {IDC_BTN_RECWIZARD, "Record Wizard: the wizard opens (and is cancelled)"},
    {IDC_BTN_RECOPTION, "Rec Option: the Record Option panel shows"},
};

}  // namespace

// Every menu command needs a row. Pending commands may also be main-window buttons, so kButtons
// counts toward that check.
TEST_F(MenuBarTest, TheTableHasEveryCommandOfTheMenusAndEveryPendingOne) {
    std::set<UINT> listed;
    for (const Row& r : Table()) listed.insert(r.id);
    for (UINT id : menucmd::AllCommands()) EXPECT_TRUE(listed.count(id)) << "no row for command " << id;
    for (const ButtonRow& b : kButtons) listed.insert(b.id);
    for (UINT id : menucmd::PendingCommands()) EXPECT_TRUE(listed.count(id)) << "pending " << id << " has no row";
}

// File rows run first, Record/Play uses the one file they leave listed, and Exit runs last because
// it ends the window.
TEST_F(MenuBarTest, FileAndRecordPlayItemsFromTheMenuBar) {
    e2e::SoundForRecorder sound(true);
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        WatchDialogs();
        const auto rows = Table();
        RunRows(dlg, rows, L"File");
        RunRows(dlg, rows, L"Record/Play");
        RunRows(dlg, rows, L"File", true);
        StopWatchingDialogs();
    });
    // gtest evaluates the streamed front() only when the expectation fails, which is when
    // m_messages is non-empty.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(MenuBarTest, OptionsItemsAndEverySkinFromTheMenuBar) {
    // The skin kit is set up before the window exists. LoadSkin(6) gives the Light Blue start that
    // the Skins rows expect.
    m_app.m_bEnableSkin = TRUE;
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    ASSERT_TRUE(m_app.LoadSkin(6));
    m_app.m_bSkinLoaded = TRUE;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        WatchDialogs();
        // Exit is the File menu's last row: the Options rows only.
        RunRows(dlg, Table(), L"Options");
        StopWatchingDialogs();
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(MenuBarTest, ToolsAndHelpItemsFromTheMenuBarAndTheToolsButton) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        WatchDialogs();
        const auto rows = Table();
        RunRows(dlg, rows, L"Tools");
        RunRows(dlg, rows, L"Help");
        RunRows(dlg, rows, L"");
        // These dialogs are opened directly; the modal hook photographs and cancels each one.
        if (std::getenv("VR_SCREENSHOT_DIR")) {
            // Pictures of the small dialogs that no item opens by itself.
            m_onDialog = Picture("rename-template");
            EditRenameTemplate(&dlg, dlg.Options());
            m_onDialog = Picture("message-box");
            CDlgMsg box(&dlg);
            box.ShowMsg(L"Please stop recording or playing first!", DLGMSG_OK, L"Veltrisco", -1, FALSE);
            m_onDialog = nullptr;
        }
        // The buttons whose window is still to come are greyed; the others
        // do their work when the pointer clicks them.
        XInput x;
        for (const ButtonRow& b : kButtons) {
            SCOPED_TRACE(b.what);
            CWnd* button = dlg.GetDlgItem(static_cast<int>(b.id));
            ASSERT_NE(button, nullptr);
            // A pending button must be disabled and is not clicked.
            if (menucmd::IsPending(b.id)) {
                EXPECT_FALSE(button->IsWindowEnabled());
                std::printf("pending: %s\n", b.what);
                continue;
            }
            EXPECT_TRUE(button->IsWindowEnabled());
            m_dialogs.clear();
            // Rec Option toggles a panel instead of opening a dialog, so its state is taken before
            // the click.
            const bool panelBefore = dlg.RecOptionPanel() && dlg.RecOptionPanel()->IsVisible();
            RECT r;
            button->GetWindowRect(&r);
            x.ClickSlowly((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_TRUE(e2e::WaitFor(
                [&] {
                    // The Record Option panel must change state; for other buttons any recorded
                    // modal dialog counts.
                    if (b.id == IDC_BTN_RECOPTION)
                        return (dlg.RecOptionPanel() && dlg.RecOptionPanel()->IsVisible()) != panelBefore;
                    return !m_dialogs.empty();
                },
                5000));
            e2e::Pump(300);
        }
        StopWatchingDialogs();
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(MenuBarTest, F1OpensTheHelpPageAsHelpTopicsDoes) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // The keyboard goes to the main window (no window manager gives it
        // the focus), the pointer rests on its display.
        GtkWidget* top = dlg.GetWxWindow()->m_widget;
        // With no window manager, the keyboard has to be given to the main window explicitly for
        // F1 to reach it.
        ASSERT_TRUE(uitest::GiveKeyboard(top));
        RECT r;
        dlg.GetDlgItem(IDC_DISPLAY_PLACE)->GetWindowRect(&r);
        XInput x;
        // The pointer rests on the display area before the key is pressed.
        x.MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        e2e::Pump(300);
        x.Key(XK_F1);
        EXPECT_TRUE(e2e::WaitFor([&] { return !m_opened.empty(); }, 3000));
        e2e::Pump(200);
    });
    // Exactly one URI: F1 opens the same help page as the Help Topics row, and only once.
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], "file://" + PathToUtf8(m_app.m_strProgramFolder) + "help.html");
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}
