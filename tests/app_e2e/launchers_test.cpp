// The Tools menu's sound settings and the Help menu's page and links: what
// is started or opened, as one argument each, and the message when nothing
// is installed.
#include <unistd.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/MainMenu.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "app/core/SoundSettings.h"
#include "app/core/ProductStrings.h"
#include "e2e_app.h"
#include "ui/logic/shell.h"

namespace {

// Each test gets its own folder for fake programs; TearDown puts PATH back and drops the
// shell-open hook, so the PATH changes the tests make inside RunMainWindow do not outlast them.
class LaunchersTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        e2e::MainWindowFixture::SetUp();
        // getenv returns null when PATH is unset; an empty string is kept then, and TearDown sets
        // PATH to that empty value rather than leaving it unset.
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The process id in the folder name keeps concurrent runs that share TempDir out of each
        // other's fake programs.
        m_bin = testing::TempDir() + "vr_fakebin_" + std::to_string(getpid());
        std::filesystem::create_directories(m_bin);
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        std::filesystem::remove_all(m_bin);
        SetShellOpenHook(nullptr);
        e2e::MainWindowFixture::TearDown();
    }
    // A stand-in program that writes its arguments, one a line.
    void FakeProgram(const std::string& name) {
        const std::string path = m_bin + "/" + name;
        // Each call rewrites <name>.args with every argument on its own line, so a test compares
        // the whole text, e.g. "--tab=4\n" for one argument.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << m_bin << "/" << name << ".args\"\n";
        // owner_all gives the owner read, write and execute, which the shell needs to run the
        // script by name from PATH.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string m_oldPath, m_bin;
};

// Notification code 0 in the high word is what a menu item sends, so the command takes the menu's
// path through the dialog.
void Command(CVeltriscoRecorderDlg& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

}  // namespace

TEST_F(LaunchersTest, SoundSettingsStartTheInstalledProgramOrSayNoneIsThere) {
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        // Only our folder on PATH, with nothing in it.
        setenv("PATH", m_bin.c_str(), 1);
        // With nothing on PATH the first command gives one message; the size check at the end
        // shows the two later commands add none.
        Command(dlg, ID_TOOLS_AUDIOPROPERTIES);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], PathToUtf8(CString(kNoSoundSettingsText)));

        FakeProgram("gnome-control-center");
        Command(dlg, ID_TOOLS_PLAYBACKCONTROL);
        // The program is started without waiting for it, so the test polls up to five seconds
        // until its args file has text.
        EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadText(m_bin + "/gnome-control-center.args").empty(); }, 5000));
        EXPECT_EQ(e2e::ReadText(m_bin + "/gnome-control-center.args"), "sound\n");

        FakeProgram("pavucontrol");
        Command(dlg, ID_TOOLS_RECORDCONTROL);
        EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadText(m_bin + "/pavucontrol.args").empty(); }, 5000));
        EXPECT_EQ(e2e::ReadText(m_bin + "/pavucontrol.args"), "--tab=4\n");
        EXPECT_EQ(m_messages.size(), 1u);
    });
}

TEST_F(LaunchersTest, HelpPageInTheProgramFolderAndTheLinksGoToTheDesktopHandler) {
    std::vector<std::string> opened;
    SetShellOpenHook([&](const CString& uri) {
        opened.push_back(PathToUtf8(uri));
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        Command(dlg, ID_HELP_TOPICS);
        Command(dlg, ID_HELP_HOME);
        Command(dlg, ID_HELP_SUPPORT);
    });
    // The commands run in order, so the hook records the help page first, then the home and
    // support links.
    ASSERT_EQ(opened.size(), 3u);
    const std::string page = PathToUtf8(m_app.m_strProgramFolder) + "help.html";
    // The help page is handed over as a file URI of help.html in the program folder, and that file
    // must exist and carry the page title.
    EXPECT_EQ(opened[0], "file://" + page);
    EXPECT_NE(e2e::ReadText(page).find("<title>Veltrisco Recorder Help</title>"), std::string::npos);
    EXPECT_EQ(opened[1], "https://veltrisco.example/recorder/");
    EXPECT_EQ(opened[2], "https://veltrisco.example/recorder/support/");
    EXPECT_TRUE(m_messages.empty());
}

// Nothing that can show a page: each command says what could not be
// opened and where it is.
TEST_F(LaunchersTest, HelpPageAndLinksThatCannotBeOpenedSayWhereTheyAre) {
    // Every open fails here, so each command turns to a message naming what it tried to open.
    SetShellOpenHook([](const CString&) { return false; });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        Command(dlg, ID_HELP_TOPICS);
        Command(dlg, ID_HELP_HOME);
        Command(dlg, ID_HELP_SUPPORT);
    });
    const std::string page = PathToUtf8(m_app.m_strProgramFolder) + "help.html";
    // Each message puts the reason and the location on separate lines, joined by \r\n.
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{
                  "The help page could not be opened: no program to show it could be started.\r\nIt is at " + page,
                  "The web page could not be opened: no web browser could be started.\r\n"
                  "It is at https://veltrisco.example/recorder/",
                  "The web page could not be opened: no web browser could be started.\r\n"
                  "It is at https://veltrisco.example/recorder/support/"}));
}

// Two labels of the Record Option pages are links: "Record Device:" opens
// the desktop's recording control, and the WMA page's download label, blue
// under the hand cursor, opens where the media runtime can be had.
TEST_F(LaunchersTest, RecordDeviceLabelAndWmaDownloadLabelOpenWhatTheyName) {
    std::vector<std::string> opened;
    SetShellOpenHook([&](const CString& uri) {
        opened.push_back(PathToUtf8(uri));
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        setenv("PATH", m_bin.c_str(), 1);
        FakeProgram("pavucontrol");
        // BuildPage creates a page's window on demand: index 0 is the record source page, index 4
        // the WMA page, whose type the cast checks.
        ASSERT_NE(dlg.RecOptionPanel()->BuildPage(0), nullptr);
        CPageRecSource& source = dlg.RecOptionPanel()->RecSourcePage();
        ASSERT_TRUE(source.HasWindow());
        // A left button press on the label starts the recording control with the same argument as
        // the Tools menu's Record Control.
        source.m_lblDevice.SendMessage(WM_LBUTTONDOWN, 0, 0);
        EXPECT_TRUE(e2e::WaitFor([&] { return !e2e::ReadText(m_bin + "/pavucontrol.args").empty(); }, 5000));
        EXPECT_EQ(e2e::ReadText(m_bin + "/pavucontrol.args"), "--tab=4\n");

        auto* wma = dynamic_cast<CPageEncoderWMA*>(dlg.RecOptionPanel()->BuildPage(4));
        ASSERT_NE(wma, nullptr);
        ASSERT_TRUE(wma->HasWindow());
        EXPECT_EQ(wma->m_link.GetTextColor(), RGB(0, 0, 255));
        EXPECT_TRUE(wma->m_link.GetWxWindow()->GetCursor().IsOk());
        wma->m_link.SendMessage(WM_LBUTTONDOWN, 0, 0);
    });
    // The device label starts a program rather than going through the hook, so the WMA link's
    // address is the only one recorded.
    EXPECT_EQ(opened, (std::vector<std::string>{PathToUtf8(CVersionSpecial::kWmaRuntimePage)}));
    EXPECT_TRUE(m_messages.empty());
}
