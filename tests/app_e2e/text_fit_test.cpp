// The main window, every dialog of the program (opened as the menus and
// buttons open them; each page of the record wizard), the message and
// progress boxes and the twelve pages of the Record Option panel, in no
// skin and in every skin: every caption and value shows whole, nothing is cut off
// by its window or its group box, and no control lies over another.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/DlgRecWizard.h"
#include "app/DlgRenTemplate.h"
#include "app/DlgTagEditor.h"
#include "app/DlgTagOption.h"
#include "app/DlgWMAC.h"
#include "app/core/MenuCommands.h"
#include "e2e_app.h"
#include "skins.h"
#include "tests/ui/layout_check.h"
#include "ui/DlgMsg.h"

namespace {

class TextFitTest : public e2e::SkinnedMainWindowFixture {
protected:
    void SetUp() override {
        e2e::SkinnedMainWindowFixture::SetUp();
        // The Advance page with its high-pass pair enabled.
        e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder, "[Advance]\nFilterHighPass=1\n");
    }
};

void ExpectFits(CDialog& d, const std::string& what = "") {
    EXPECT_EQ(uitest::LayoutFaults(d), std::vector<std::string>{}) << what;
}

// A picture's name for the skin (VR_SCREENSHOT_DIR).
std::string PictureName(const e2e::SkinChoice& skin, const std::string& what) {
    std::string name = "textfit-" + std::string(skin.name) + "-" + what;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

// Every page of the record wizard as its steps show it, the encoder step
// once with each format's page.
void ExpectEveryWizardPageFits(CDlgRecWizard& w, const e2e::SkinChoice& skin) {
    auto check = [&] {
        const int entry = w.Steps().GetCurrentEntry();
        SCOPED_TRACE(PathToUtf8(w.Steps().At(entry).caption));
        ExpectFits(w, "the wizard");
        ExpectFits(*w.GetPage(entry), "the page");
        if (entry == wizard::ENTRY_OGG) e2e::Screenshot(PictureName(skin, "wizard-ogg").c_str());
    };
    check();
    auto& file = static_cast<CDlgWzdAddFile&>(*w.GetPage(wizard::ENTRY_FILE));
    for (const wchar_t* name : {L"/tmp/take.wav", L"/tmp/take.mp3", L"/tmp/take.wma", L"/tmp/take.ogg"}) {
        w.ShowPage(wizard::STEP_FILE);
        w.UpdateButtons();
        file.m_strFilePath = name;
        file.m_edFile.SetWindowText(name);
        check();
        w.Go(true);
        w.UpdateButtons();
        check();
    }
    for (int step : {wizard::STEP_TAG, wizard::STEP_END}) {
        w.Go(true);
        w.UpdateButtons();
        ASSERT_EQ(w.Steps().GetCurrentStep(), step);
        check();
    }
}

struct Opener {
    const char* dialog;
    // Opens it as the program does: a menu command, a button, a page's button.
    std::function<void(CVeltriscoRecorderDlg&)> open;
    // A window that stays open (none: a modal dialog).
    CDialog* (*modeless)(CVeltriscoRecorderDlg&) = nullptr;
    // False: open checks the window itself.
    bool modal = true;
};

std::function<void(CVeltriscoRecorderDlg&)> Command(UINT id) {
    return [id](CVeltriscoRecorderDlg& d) { d.SendMessage(WM_COMMAND, id, 0); };
}

// A button of the main window, or of an option page shown in the panel.
std::function<void(CVeltriscoRecorderDlg&)> Button(UINT id, int page = -1) {
    return [id, page](CVeltriscoRecorderDlg& d) {
        CWnd* parent = &d;
        if (page >= 0) parent = d.RecOptionPanel()->BuildPage(page);
        CWnd* b = parent->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(b, nullptr) << id;
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
    };
}

const Opener kDialogs[] = {
    {"Batch Add", Command(ID_FILE_BATCHADD)},
    {"Tag Settings", Command(ID_FILE_TAGSETTINGS), [](CVeltriscoRecorderDlg& d) -> CDialog* { return d.TagOptionWindow(); }},
    {"Tag Editor", Command(ID_TOOLS_TAGEDITOR), [](CVeltriscoRecorderDlg& d) -> CDialog* { return d.TagEditorWindow(); }},
    {"Audio Cutter", Command(ID_TOOLS_AUDIOCUTTER)},
    {"Recording Schedule", Command(ID_TOOLS_SCHEDULE)},
    {"About", Command(ID_HELP_ABOUT)},
    {"Record Wizard", Button(IDC_RECWIZARD)},
    {"Rename Template", [](CVeltriscoRecorderDlg& d) { EditRenameTemplate(&d, d.Options()); }},
    {"HotKey Settings", Button(1189, 10)},
    {"Easy Set Silent Sensitivity Value", Button(1205, 7)},
    {"WMA notice", [](CVeltriscoRecorderDlg& d) { CDlgWMAC(&d).DoModal(); }},
    {"Message box", [](CVeltriscoRecorderDlg& d) {
         CDlgMsg(&d).ShowMsg(L"The file has been existed, do you want to overwrite it?", DLGMSG_YESNOCANCEL,
                             L"Veltrisco", 10, TRUE);
     }},
    {"Please Wait", [](CVeltriscoRecorderDlg& d) {
         CProgressBox box(&d, 10);
         box.SetPos(5);
         ExpectFits(box.Box());
     },
     nullptr, false},
};

}  // namespace

TEST_F(TextFitTest, EveryDialogInEverySkinShowsItsTextWholeAndNoControlOverAnother) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_TRUE(ShowRecordOption(dlg));  // the pages' buttons open dialogs too
        InEverySkin(dlg, [&](const e2e::SkinChoice& skin) {
            for (const Opener& o : kDialogs) {
                SCOPED_TRACE(o.dialog);
                bool seen = false;
                auto prev = CDialog::SetModalHook([&](CDialog& c) {
                    seen = true;
                    if (auto* wizard = dynamic_cast<CDlgRecWizard*>(&c))
                        ExpectEveryWizardPageFits(*wizard, skin);
                    else
                        ExpectFits(c);
                });
                o.open(dlg);
                CDialog::SetModalHook(prev);
                if (o.modeless) {
                    CDialog* w = o.modeless(dlg);
                    ASSERT_TRUE(w && e2e::WaitFor([&] { return w->IsWindowVisible() != FALSE; }, 3000));
                    ExpectFits(*w);
                    w->ShowWindow(SW_HIDE);
                    continue;
                }
                if (o.modal) {
                    EXPECT_TRUE(seen) << "the dialog did not open";
                }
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
        InEverySkin(dlg, [&](const e2e::SkinChoice& skin) {
            EXPECT_EQ(uitest::LayoutFaults(dlg), std::vector<std::string>{}) << "the main window";
            for (int i = 0; i < f.GetPageCount(); ++i) {
                const std::string page = PathToUtf8(f.Tree().GetItemText(f.ItemOf(i)));
                SCOPED_TRACE(page);
                ASSERT_TRUE(ShowPage(f, i));
                EXPECT_EQ(uitest::LayoutFaults(f), std::vector<std::string>{}) << "the frame";
                EXPECT_EQ(uitest::LayoutFaults(*f.GetPage(i)), std::vector<std::string>{});
                if (page == "Advance") e2e::Screenshot(PictureName(skin, "advance").c_str());
            }
        });
    });
}
