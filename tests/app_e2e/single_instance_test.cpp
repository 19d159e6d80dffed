#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_app.h"
#include "program_run.h"
#include "tests/engine_e2e/e2e_base.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace e2e::program;

}  // namespace

TEST(RecorderProgram, StartsShowsItsWindowAndASecondStartHandsOverAndExits) {
    // Settings edited by hand before the start must survive the run: the
    // program reads them and writes them back at exit unchanged.
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    std::filesystem::create_directories(folder);
    {
        std::ofstream ini(folder + "config.ini", std::ios::trunc);
        ini << "[AutoSilentDetector]\nSensitivity=421\n[AutoFileAppend]\nMainName=Take\n";
    }

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    g_ignored = MainWindows(d);
    const pid_t first = Start();
    ASSERT_GT(first, 0);
    std::vector<Window> wins;
    for (int t = 0; t < 15000 && wins.empty(); t += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wins = MainWindows(d);
    }
    ASSERT_EQ(wins.size(), 1u) << "the main window did not show";

    // Iconify the first: the second start restores it.
    XIconifyWindow(d, wins[0], DefaultScreen(d));
    XSync(d, False);
    for (int t = 0; t < 3000 && !MainWindows(d).empty(); t += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const pid_t second = Start();
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 15000), 0) << "the second copy did not hand over and end";
    std::vector<Window> after;
    for (int t = 0; t < 5000 && after.empty(); t += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = MainWindows(d);
    }
    EXPECT_EQ(after.size(), 1u) << "the first copy's window was not brought back";

    // Closing the window runs the exit sequence; the settings are written.
    if (!after.empty()) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = after[0];
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, after[0], False, NoEventMask, &ev);
        XFlush(d);
    }
    int rc = WaitExit(first, 15000);
    if (rc == -1) {
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
    }
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "baseinfo.ini"));
    const std::string text = e2e::ReadText(folder + "config.ini");
    EXPECT_NE(text.find("Sensitivity=421"), std::string::npos) << text;
    EXPECT_NE(text.find("MainName=Take"), std::string::npos) << text;
    XCloseDisplay(d);
}

namespace {

uint32_t Le32At(const std::vector<char>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

// SIGTERM or SIGINT while the program records (a logout, a shutdown,
// Ctrl+C) closes it as its window's close does: the recording stops, its
// file is finished with everything captured (the counting pattern written
// into the pipe source comes back whole) and the settings are saved.
TEST(RecorderProgram, TermOrIntWhileRecordingFinishesTheFileAndSavesTheSettings) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    std::filesystem::create_directories(folder);
    // The pipe source is the recording source: its line of the mixer's
    // recording destination on the wave path (the Record Source page selects
    // it), its capture endpoint on the audio-client path.
    const int endpoint = e2e::PipeSourceRecordDevice();
    ASSERT_GE(endpoint, 0) << "no capture endpoint for the pipe source";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::string music = std::string(std::getenv("XDG_MUSIC_DIR")) + "/signal-" + std::to_string(sig) + "/";
        std::filesystem::remove_all(music);
        std::filesystem::create_directories(music);
        std::filesystem::remove(folder + "baseinfo.ini");
        std::filesystem::remove(folder + "VODuvOdivu.ini");
        {
            std::ofstream ini(folder + "config.ini", std::ios::trunc);
            ini << "[AutoSilentDetector]\nSensitivity=421\n"
                << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=4\nLocation=" << music << "\n"
                << "[RecordSource]\nMixerControlIdx=0\nRecordDeviceIdx=" << endpoint << "\n"
                << "[Advance]\nEnablePreRec=0\nFilterAutoSettings=0\n";
        }
        g_ignored = MainWindows(d);
        vr::harness::FlushPipeSource();
        const pid_t pid = Start(/*checkLeaks=*/true);
        ASSERT_GT(pid, 0);
        bool shown = false;
        for (int t = 0; t < 15000 && !shown; t += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = !MainWindows(d).empty();
        }
        ASSERT_TRUE(shown) << "the main window did not show";
        PressHotKey(d, XK_r);
        // Taken by the daemon only once the recording runs.
        const size_t frames = 3 * 44100;
        const std::vector<uint8_t> pattern = vr::harness::CountingPattern(frames);
        vr::harness::WritePipeSourcePaced(pattern.data(), pattern.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, sig);
        const int rc = WaitExit(pid, 15000);
        if (rc == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(rc, 0) << "the program did not close on the signal, or leaked (see its output)";

        std::vector<std::string> wavs;
        for (const auto& e : std::filesystem::directory_iterator(music))
            if (e.path().extension() == ".wav") wavs.push_back(e.path().string());
        ASSERT_EQ(wavs.size(), 1u);
        std::ifstream f(wavs[0], std::ios::binary);
        const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(Le32At(b, 4), b.size() - 8) << "the header's RIFF size was not finished";
        EXPECT_EQ(Le32At(b, 40), b.size() - 44) << "the header's data size was not finished";
        const std::vector<uint8_t> pcm(b.begin() + 44, b.end());
        EXPECT_TRUE(pcm == pattern) << "the file holds " << pcm.size() / 4 << " frames, not the " << frames
                                    << " frames of the pattern in order";

        EXPECT_TRUE(std::filesystem::exists(folder + "baseinfo.ini")) << "the settings were not saved";
        const std::string text = e2e::ReadText(folder + "config.ini");
        EXPECT_NE(text.find("[HotKey]"), std::string::npos) << "config.ini was not written: " << text;
        EXPECT_NE(text.find("Sensitivity=421"), std::string::npos) << text;
        EXPECT_TRUE(std::filesystem::exists(folder + "VODuvOdivu.ini"));
    }
    XCloseDisplay(d);
    std::filesystem::remove(folder + "config.ini");
}
