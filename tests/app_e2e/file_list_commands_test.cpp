// The file list's commands in the running program: a first Record on a
// fresh install asks for the file to record into.
#include <filesystem>

#include "e2e_app.h"
#include "platform/wx/filedlg.h"

namespace {

namespace fs = std::filesystem;

bool Idle(CVeltriscoRecorderDlg& dlg) {
    const int s = dlg.m_mediaManager.m_nState;
    return s == MEDIA_STOP || s == MEDIA_MONITOR;
}

class FileListCommandsTest : public e2e::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fresh install: no settings at all.
        fs::remove(PathToUtf8(m_app.m_strAppDataFolder + L"config.ini"));
    }
    void TearDown() override {
        SetFileDialogHook(nullptr);
        e2e::WriteConfig(m_app.m_strAppDataFolder, m_app.m_strMyMusicFolder);
        MainWindowFixture::TearDown();
    }
};

TEST_F(FileListCommandsTest, FirstRecordOnAFreshInstallAsksForTheFileAndRecordsIntoTheNameTyped) {
    e2e::SoundForRecorder sound;
    const CString typed = m_app.m_strMyMusicFolder + L"first take";  // a new name, typed without extension
    fs::remove(PathToUtf8(typed + L".mp3"));
    std::vector<FileDialogRequest> asked;
    SetFileDialogHook([&](const FileDialogRequest& req, std::vector<CString>* paths, DWORD* index) {
        asked.push_back(req);
        paths->push_back(typed);
        *index = 1;  // MP3
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        ASSERT_EQ(dlg.m_fileList.GetRowCount(), 0);
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(asked.size(), 1u) << "Record opened no chooser";
        EXPECT_EQ(asked[0].title, CString(L"New/Open File"));
        // A chooser where a file that does not exist yet can be named.
        EXPECT_EQ(asked[0].mode, vrwx::FileChooserMode::Save);
        EXPECT_EQ(asked[0].initialDir, m_app.m_strMyMusicFolder);
        ASSERT_EQ(dlg.m_mediaManager.m_nState, MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        ASSERT_EQ(dlg.m_fileList.GetRowCount(), 1);
        EXPECT_EQ(dlg.m_fileList.GetItemPath(0), typed + L".mp3");
        EXPECT_TRUE(dlg.m_pFileListDlg && dlg.m_pFileListDlg->IsWindowVisible());
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.m_dwFileSize > 0; }, 5000));
        e2e::Click(dlg, IDC_STOP);
        EXPECT_EQ(e2e::RowStatus(dlg, 0), CString(L"Stop"));
    });
    const std::string out = PathToUtf8(typed + L".mp3");
    ASSERT_TRUE(fs::exists(out));
    const std::string probe = e2e::Run("ffprobe -v error -show_entries format=format_name,duration -of csv=p=0 '" +
                                       out + "' 2>&1");
    EXPECT_NE(probe.find("mp3"), std::string::npos) << probe;
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(FileListCommandsTest, CancelledChooserRecordsNothing) {
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>*, DWORD*) {
        ++asked;
        return false;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECORD);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dlg.m_fileList.GetRowCount(), 0);
        EXPECT_TRUE(Idle(dlg));
    });
    EXPECT_TRUE(m_messages.empty());
}

}  // namespace
