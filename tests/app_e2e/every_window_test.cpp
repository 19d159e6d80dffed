// The program from its start to its close with every window opened once
// and closed again (each dialog, option page, panel, tag window, the
// About box, the cutter, the wizard, the boxes, the choosers and the Tools
// menu) prints nothing on stderr.  The program runs in a child of the test.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/RecOptionPanel.h"
#include "app/core/MenuCommands.h"
#include "e2e_app.h"
#include "program_child.h"

namespace {

using e2e::child::Main;
using e2e::child::Step;

// The windows on the display that a user opens and closes: top-level
// windows and popup menus (not tooltips).
std::set<GtkWidget*> MappedToplevels() {
    std::set<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_mapped(w)) continue;
        GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        if (gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_TOPLEVEL || (child && GTK_IS_MENU(child)))
            out.insert(w);
    }
    g_list_free(all);
    return out;
}

void CancelInnermost() { CDialog::EndInnermostModalAbove(Main()); }

// The keyboard's Escape, to the window that has the focus.
void PressEscape() { e2e::child::Input().Key(XK_Escape); }

GtkWidget* FileChooser() { return e2e::child::Shown("New/Open File", GTK_TYPE_FILE_CHOOSER_DIALOG); }

// The text of the chooser's field that has the keyboard (its name field,
// or its place field once "/" was typed).
std::string ChooserTyped() {
    GtkWidget* chooser = FileChooser();
    GtkWidget* focus = chooser ? gtk_window_get_focus(GTK_WINDOW(chooser)) : nullptr;
    return focus && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
}

// Opens a window with open(), waits until a new top-level window shows and
// has settled, and closes it with close (the innermost window above the
// main one cancelled, as its Cancel does, unless given) until it is gone.
// inside: steps taken while it shows.
std::vector<Step> OpenAndClose(const std::string& what, std::function<void()> open,
                               std::function<void()> close = CancelInnermost, std::vector<Step> inside = {}) {
    auto before = std::make_shared<std::set<GtkWidget*>>();
    auto opened = std::make_shared<GtkWidget*>(nullptr);
    std::vector<Step> steps = {
        {"ready to open " + what, nullptr, [before, open] {
             *before = MappedToplevels();
             open();
         }},
        {what + " shown", e2e::child::HeldFor(300, [before, opened] {
             // A modal window or a menu before a panel that slid in with it.
             *opened = nullptr;
             for (GtkWidget* w : MappedToplevels())
                 if (!before->count(w) && (!*opened || gtk_window_get_modal(GTK_WINDOW(w)) ||
                                           GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(w)))))
                     *opened = w;
             return *opened != nullptr;
         }),
         nullptr},
    };
    for (Step& s : inside) steps.push_back(std::move(s));
    // Closed again every half second while it shows: a box that it opened
    // meanwhile is closed first.
    auto last = std::make_shared<gint64>(0);
    steps.push_back({what + " closed", [opened, close = std::move(close), last] {
                         if (!MappedToplevels().count(*opened)) return true;
                         if (g_get_monotonic_time() - *last > 500 * 1000) {
                             *last = g_get_monotonic_time();
                             close();
                         }
                         return false;
                     },
                     nullptr});
    return steps;
}

void Command(UINT id) { Main()->SendMessage(WM_COMMAND, id, 0); }

void ClickIn(CWnd* parent, UINT id) {
    CWnd* c = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (c) parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c->GetSafeHwnd()));
}

CPrefsSubDlg* Page(int index) { return Main()->RecOptionPanel()->BuildPage(index); }

void Append(std::vector<Step>& to, std::vector<Step> more) {
    for (Step& s : more) to.push_back(std::move(s));
}

std::vector<Step> Script(const std::string& someTake) {
    std::vector<Step> s;
    s.push_back({"the main window", e2e::child::MainReady, nullptr});

    // The Record Option panel and every page; the windows its pages open.
    s.push_back({"the panel asked for", nullptr, [] { Command(ID_SHOW_RECOPTION); }});
    s.push_back({"the panel shown", [] { return Main()->RecOptionPanel()->IsVisible() && !Main()->PanelsSliding(); },
                 nullptr});
    for (int i = 0; i < 12; ++i)
        s.push_back({"page " + std::to_string(i), e2e::child::HeldFor(100, [] { return true; }),
                     [i] { Main()->RecOptionPanel()->Frame().ShowPage(i); }});
    Append(s, OpenAndClose("the hot-key chooser", [] { ClickIn(Page(10), 1189); }));       // Record's Change...
    Append(s, OpenAndClose("the sensitivity measure", [] { ClickIn(Page(7), 1205); }));    // Easy Set
    Append(s, OpenAndClose("the folder chooser", [] { ClickIn(Page(9), 1138); }));         // File Append's "..."
    s.push_back({"the panel closed", nullptr, [] { Command(ID_SHOW_RECOPTION); }});
    s.push_back({"the panel gone", [] { return !Main()->RecOptionPanel()->IsVisible() && !Main()->PanelsSliding(); },
                 nullptr});
    s.push_back({"the file list shown", nullptr, [] { Command(ID_SHOW_FILELIST); }});
    s.push_back({"the file list closed", e2e::child::HeldFor(600, [] { return !Main()->PanelsSliding(); }),
                 [] { Command(ID_SHOW_FILELIST); }});
    s.push_back({"the file list gone", e2e::child::HeldFor(300, [] { return !Main()->PanelsSliding(); }), nullptr});

    // The tag windows, and what the tag editor opens.
    Append(s, OpenAndClose("Tag Settings", [] { Command(ID_FILE_TAGSETTINGS); },
                           [] { Main()->TagOptionWindow()->SendMessage(WM_CLOSE); }));
    Append(s, OpenAndClose("the tag editor", [] { Command(ID_TOOLS_TAGEDITOR); },
                           [] { Main()->TagEditorWindow()->SendMessage(WM_CLOSE); },
                           [] {
                               std::vector<Step> inside =
                                   OpenAndClose("the rename template", [] { ClickIn(Main()->TagEditorWindow(), IDC_TE_SETTINGS); });
                               Append(inside, OpenAndClose("the tag editor's folder chooser",
                                                           [] { ClickIn(Main()->TagEditorWindow(), IDC_TE_BROWSE); }));
                               return inside;
                           }()));

    // The dialogs of the menus and buttons.
    for (const UINT id : {ID_HELP_ABOUT, ID_FILE_BATCHADD, ID_TOOLS_AUDIOCUTTER, ID_TOOLS_SCHEDULE, ID_FILE_ADDFILES})
        Append(s, OpenAndClose("the window of command " + std::to_string(id), [id] { Command(id); }));
    std::vector<Step> wizardPages;
    for (int i = 0; i < 3; ++i)
        Append(wizardPages, e2e::child::ButtonSteps("Record Wizard", "Next >"));
    Append(s, OpenAndClose("the record wizard", [] { ClickIn(Main(), IDC_RECWIZARD); }, CancelInnermost, std::move(wizardPages)));
    Append(s, OpenAndClose("the Tools menu", [] { ClickIn(Main(), IDC_TOOLS); }));
    // The choosers as the user types into them: Record's (File Append off,
    // no row selected; it opens where files were added last) with a name
    // completed from a file there, closed by Escape; Add Files' with a place
    // typed from "/", closed by Escape; Add Files' again, closed by its
    // Cancel.
    const CString music = CString(Utf8ToWide(someTake)).Left(CString(Utf8ToWide(someTake)).ReverseFind(L'/') + 1);
    Append(s, OpenAndClose(
                  "Record's chooser",
                  [music] {
                      Main()->FileList().m_strBtnLocation = music;
                      Main()->Pages().fileAppend.EnableFileAppend = 0;
                      Main()->FileList().DeselectAll();
                      ClickIn(Main(), IDC_RECORD);
                  },
                  PressEscape,
                  {{"a name typed", e2e::child::HeldFor(500, [] { return FileChooser() != nullptr; }),
                    [] { e2e::child::Input().Type("so"); }},
                   // Tab completes once the chooser has read its folder.
                   {"the name shown", e2e::child::HeldFor(500, [] { return ChooserTyped() == "so"; }),
                    [] { e2e::child::Input().Key(XK_Tab); }},
                   {"the name completed", e2e::child::HeldFor(300, [] { return ChooserTyped() == "song.mp3"; }), nullptr}}));
    s.push_back({"File Append on again", nullptr, [] { Main()->Pages().fileAppend.EnableFileAppend = 1; }});
    Append(s, OpenAndClose("Add Files' chooser", [] { Command(ID_FILE_ADDFILES); }, PressEscape,
                           {{"a place typed", e2e::child::HeldFor(500, [] { return FileChooser() != nullptr; }),
                             [] {
                                 e2e::child::Input().Key(XK_slash);
                                 e2e::child::Input().Type("tm");
                             }},
                            {"the place shown", e2e::child::HeldFor(500, [] { return ChooserTyped().rfind("/tm", 0) == 0; }),
                             nullptr}}));
    Append(s, OpenAndClose("Add Files' chooser again", [] { Command(ID_FILE_ADDFILES); }, [] {
        if (GtkWidget* chooser = FileChooser()) e2e::child::ClickWidget(e2e::child::Labelled(chooser, "Cancel"));
    }));
    // The boxes: the program's own (no row selected to play) and the
    // system's (the File Append folder is a file).
    Append(s, OpenAndClose("the program's box", [someTake] {
               Main()->FileList().AddFileRow(CString(Utf8ToWide(someTake)), nullptr);
               Main()->FileList().DeselectAll();
               ClickIn(Main(), IDC_PLAY);
           }));
    Append(s, OpenAndClose("the system's box", [] { ClickIn(Main(), IDC_RECORD); }));

    s.push_back({"the main window closed", nullptr, [] {
                     e2e::child::Report("through");
                     Main()->PostMessage(WM_CLOSE, 0, 0);
                 }});
    return s;
}

}  // namespace

TEST(EveryWindow, OpenedOnceFromStartToClosePrintsNothingOnStderr) {
    const e2e::child::Folders f = e2e::child::FreshFolders("every-window");
    const std::string notAFolder = f.music + "not-a-folder";
    std::ofstream(notAFolder) << "a file";
    std::ofstream(f.music + "song.mp3") << "a name to complete";
    const std::string take = f.music + "take.wav";
    {
        // A second of silence, 16-bit stereo at 44.1 kHz.
        const uint32_t bytes = 44100 * 4;
        std::ofstream w(take, std::ios::binary);
        auto u32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
        w << "RIFF";
        u32(36 + bytes);
        w << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        w << "data";
        u32(bytes);
        w << std::string(bytes, '\0');
    }
    std::ofstream(f.settings + "config.ini") << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=4\nLocation=" << notAFolder
                                              << "\n";
    const std::string err = f.settings + "../../stderr.txt";
    e2e::child::Run run(Script(take), err);
    ASSERT_GT(run.Pid(), 0);
    // The script tells when it has run through, or where it got stuck (a
    // program that ended at once, as a second instance does, tells nothing).
    const std::string report = run.NextReport(90000);
    const int rc = run.WaitExit(5000);
    ASSERT_NE(rc, -1) << "the program did not end; " << report << "\n" << e2e::ReadText(err);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(report, "through") << "the script did not run through";
    EXPECT_EQ(e2e::ReadText(err), "") << "printed on stderr";
}
