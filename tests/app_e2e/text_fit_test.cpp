// The main window, the program's dialogs (opened as the menus and buttons
// open them) and the twelve pages of the Record Option panel, in no skin
// and in every skin: every caption and value shows whole, nothing is cut off
// by its window or its group box, and no control lies over another.
#include <string>
#include <vector>

#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/core/MenuCommands.h"
#include "e2e_app.h"
#include "skins.h"
#include "tests/ui/layout_check.h"

namespace {

class TextFitTest : public e2e::SkinnedMainWindowFixture {};

struct Opener {
    const char* dialog;
    UINT command;  // a menu command, or a button's id (clicked)
    bool button;
    // A window that stays open (none: a modal dialog).
    CDialog* (*modeless)(CVeltriscoRecorderDlg&);
};

const Opener kDialogs[] = {
    {"Batch Add", ID_FILE_BATCHADD, false, nullptr},
    {"Tag Settings", ID_FILE_TAGSETTINGS, false, [](CVeltriscoRecorderDlg& d) -> CDialog* { return d.TagOptionWindow(); }},
    {"Tag Editor", ID_TOOLS_TAGEDITOR, false, [](CVeltriscoRecorderDlg& d) -> CDialog* { return d.TagEditorWindow(); }},
    {"Audio Cutter", ID_TOOLS_AUDIOCUTTER, false, nullptr},
    {"Recording Schedule", ID_TOOLS_SCHEDULE, false, nullptr},
    {"About", ID_HELP_ABOUT, false, nullptr},
    {"Record Wizard", IDC_RECWIZARD, true, nullptr},
};

}  // namespace

TEST_F(TextFitTest, EveryDialogInEverySkinShowsItsTextWholeAndNoControlOverAnother) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        InEverySkin(dlg, [&](const e2e::SkinChoice&) {
            for (const Opener& o : kDialogs) {
                SCOPED_TRACE(o.dialog);
                bool seen = false;
                auto prev = CDialog::SetModalHook([&](CDialog& c) {
                    seen = true;
                    EXPECT_EQ(uitest::LayoutFaults(c), std::vector<std::string>{});
                });
                if (o.button)
                    e2e::Click(dlg, o.command);
                else
                    dlg.SendMessage(WM_COMMAND, o.command, 0);
                CDialog::SetModalHook(prev);
                if (o.modeless) {
                    CDialog* w = o.modeless(dlg);
                    ASSERT_TRUE(w && e2e::WaitFor([&] { return w->IsWindowVisible() != FALSE; }, 3000));
                    EXPECT_EQ(uitest::LayoutFaults(*w), std::vector<std::string>{});
                    w->ShowWindow(SW_HIDE);
                    continue;
                }
                EXPECT_TRUE(seen) << "the dialog did not open";
            }
        });
    });
}

// The frame and each page as the tree shows it, and the main window beside
// the panel (its display, buttons and labels).
TEST_F(TextFitTest, TheMainWindowAndEveryOptionPageInEverySkinShowTheirTextWholeAndNoControlOverAnother) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CPrefsDialog& f = dlg.RecOptionPanel()->Frame();
        ASSERT_TRUE(ShowRecordOption(dlg));
        InEverySkin(dlg, [&](const e2e::SkinChoice&) {
            EXPECT_EQ(uitest::LayoutFaults(dlg), std::vector<std::string>{}) << "the main window";
            for (int i = 0; i < f.GetPageCount(); ++i) {
                const std::string page = PathToUtf8(f.Tree().GetItemText(f.ItemOf(i)));
                SCOPED_TRACE(page);
                ASSERT_TRUE(ShowPage(f, i));
                EXPECT_EQ(uitest::LayoutFaults(f), std::vector<std::string>{}) << "the frame";
                EXPECT_EQ(uitest::LayoutFaults(*f.GetPage(i)), std::vector<std::string>{});
            }
        });
    });
}
