// The program's dialogs, opened as the menus and buttons open them, in no
// skin and in every skin: every caption shows whole and no control lies
// over another.  (The option frame and its pages: record_option_test.)
#include <string>
#include <vector>

#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/core/MenuCommands.h"
#include "e2e_app.h"
#include "platform/wx/skinkit.h"
#include "tests/ui/layout_check.h"

namespace {

class TextFitTest : public e2e::MainWindowFixture {};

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
    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        for (const wchar_t* skin : {L"", L"DEVIOR", L"PURPLEOCEAN", L"LIGHTBLUE", L"DARKAREA", L"METALWORLD", L"COFFEE"}) {
            SCOPED_TRACE(PathToUtf8(skin));
            if (*skin) {
                ASSERT_TRUE(SkinKit_LoadSkinFromResource(nullptr, skin, L"SKINKIT"));
            }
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
        }
    });
    SkinKit_Exit();
}
