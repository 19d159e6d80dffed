// FFmpeg is mapped only when a file needs it: the program starts and shows
// its window without it, and an APE and a WMA file then open.
#include <fstream>
#include <memory>
#include <string>

#include "e2e_app.h"
#include "codecs/ape/sdk/MACLib.h"
#include "app/core/FileListCommands.h"
#include "platform/wx/filedlg.h"
// Last: X11 defines names GoogleTest uses.
#include "program_run.h"

namespace {

// The FFmpeg libraries the process at /proc/<pid> has mapped, one a line.
std::string FfmpegMapped(const std::string& pid) {
    std::ifstream maps("/proc/" + pid + "/maps");
    std::string line, found;
    while (std::getline(maps, line))
        for (const char* lib : {"/libavformat.", "/libavcodec.", "/libavutil.", "/libswresample."})
            if (line.find(lib) != std::string::npos && found.find(lib) == std::string::npos)
                found += line.substr(line.find('/')) + "\n";
    return found;
}

TEST(LazyFfmpeg, TheProgramShowsItsWindowWithoutFfmpeg) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const pid_t pid = e2e::program::Start();
    ASSERT_GT(pid, 0);
    const Window w = e2e::program::WaitForMainWindow(d, 20000);
    std::string mapped = "(no window)";
    if (w) mapped = FfmpegMapped(std::to_string(pid));
    if (w) e2e::program::Close(d, w);
    if (e2e::program::WaitExit(pid, 20000) == -1) e2e::program::Kill(pid);
    XCloseDisplay(d);
    EXPECT_EQ(mapped, "");
}

class LazyFfmpegFiles : public e2e::MainWindowFixture {
protected:
    void TearDown() override {
        SetFileDialogHook(nullptr);
        MainWindowFixture::TearDown();
    }
};

TEST_F(LazyFfmpegFiles, ApeAndWmaFilesOpenOnceTheWindowShows) {
    const std::string music = PathToUtf8(m_app.m_strMyMusicFolder);
    const std::string wma = music + "lazy.wma", ape = music + "lazy.ape";
    ASSERT_EQ(e2e::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=2 -ac 2 -c:a wmav2 '" + wma +
                       "'; echo $?"),
              "0");
    {
        // Two seconds of a tone by our encoder, which needs no FFmpeg.
        std::vector<int16_t> pcm(44100 * 2 * 2);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i / 2 % 100) * 300 - 15000);
        WAVEFORMATEX wfe;
        FillWaveFormatEx(&wfe, 44100, 16, 2);
        std::unique_ptr<IAPECompress> c(CreateIAPECompress());
        ASSERT_EQ(c->Start(Utf8ToWide(ape).c_str(), &wfe, MAX_AUDIO_BYTES_UNKNOWN), 0);
        ASSERT_EQ(c->AddData(reinterpret_cast<const unsigned char*>(pcm.data()), static_cast<int>(pcm.size() * 2)), 0);
        ASSERT_EQ(c->Finish(), 0);
    }
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* paths, DWORD* index) {
        *paths = {Utf8ToWide(ape), Utf8ToWide(wma)};
        *index = 6;
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        EXPECT_EQ(FfmpegMapped("self"), "");
        dlg.SendMessage(WM_COMMAND, ID_FILELIST_ADD_FILES, 0);
        ASSERT_EQ(dlg.FileList().GetRowCount(), 2);
        // Each row shows the length its decoder read: two seconds.
        for (int row = 0; row < 2; ++row)
            EXPECT_TRUE(e2e::WaitFor(
                [&] { return dlg.FileList().GetRowText(row, CFileListModel::COL_TIME).Find(L"02") >= 0; }, 10000))
                << row << ": " << PathToUtf8(dlg.FileList().GetRowText(row, CFileListModel::COL_TIME));
        EXPECT_NE(FfmpegMapped("self"), "");
    });
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

}  // namespace
