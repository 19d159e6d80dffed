#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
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

// Iconifies the running copy's window w and starts a second copy, which
// must hand over and end; true once the first copy's window is back.
bool SecondStartBringsTheWindowBack(Display* d, Window w) {
    XIconifyWindow(d, w, DefaultScreen(d));
    XSync(d, False);
    for (int t = 0; t < 3000 && !MainWindows(d).empty(); t += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t second = Start();
    EXPECT_GT(second, 0);
    if (second <= 0) return false;
    EXPECT_EQ(WaitExit(second, 15000), 0) << "the second copy did not hand over and end";
    for (int t = 0; t < 5000; t += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (MainWindows(d).size() == 1) return true;
    }
    return false;
}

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
    EXPECT_TRUE(SecondStartBringsTheWindowBack(d, wins[0])) << "the first copy's window was not brought back";
    const std::vector<Window> after = MainWindows(d);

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

namespace {

// A client of the running copy's single-instance socket; -1 when it cannot
// connect.
int ConnectToRunningCopy() {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = (rt && *rt ? std::string(rt) + "/" : folder) + "veltrisco-recorder.sock";
    sockaddr_un a{};
    if (path.size() >= sizeof(a.sun_path)) return -1;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Waits up to ms for the other end to close the connection.
bool ClosedByPeer(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < until;) {
        if (poll(&p, 1, 100) > 0) {
            char b;
            const ssize_t n = recv(fd, &b, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        }
    }
    return false;
}

}  // namespace

// Clients of the single-instance socket that send nothing or far too much
// hold neither the window nor the exit: the running copy drops them, still
// comes to the front when a second start asks, and ends on SIGTERM.
TEST(RecorderProgram, SilentOrHugeSocketClientsHoldNeitherTheWindowNorTheExit) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    g_ignored = MainWindows(d);
    const pid_t first = Start();
    ASSERT_GT(first, 0);
    const Window w = WaitForMainWindow(d, 15000);
    if (!w) Kill(first);
    ASSERT_NE(w, 0u) << "the main window did not show";

    const int silent = ConnectToRunningCopy(), huge = ConnectToRunningCopy();
    ASSERT_GE(silent, 0);
    ASSERT_GE(huge, 0);
    // 8 MB; a send that the program never reads gives up after 10 s.
    timeval limit{10, 0};
    setsockopt(huge, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::atomic<bool> cutOff{false};
    std::thread sender([&] {
        const std::string chunk(1 << 20, 'r');
        for (int i = 0; i < 8; ++i) {
            if (send(huge, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) {
                cutOff = errno == EPIPE || errno == ECONNRESET;
                return;
            }
        }
    });

    // The window still answers a second start while both are connected.
    EXPECT_TRUE(SecondStartBringsTheWindowBack(d, w)) << "the first copy's window was not brought back";
    EXPECT_TRUE(ClosedByPeer(silent, 5000)) << "the silent client was not dropped";
    sender.join();
    EXPECT_TRUE(cutOff) << "the 8 MB client was not cut off";

    kill(first, SIGTERM);
    const int rc = WaitExit(first, 15000);
    if (rc == -1) Kill(first);
    EXPECT_EQ(rc, 0) << "SIGTERM did not end the program";
    close(silent);
    close(huge);
    XCloseDisplay(d);
}

// A schedule file edited by hand names a pipe to record into.  The program
// does not open it (which would wait for a reader for good): the scheduled
// start records by the File Append rule and then says why in a box.  SIGTERM
// while that box is open still ends the program as its close does: the take
// is finished and the settings are saved.
TEST(RecorderProgram, TermWhileABoxIsOpenFinishesTheTakeAndSavesTheSettings) {
    namespace fs = std::filesystem;
    const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    const std::string music = std::string(std::getenv("XDG_MUSIC_DIR")) + "/boxed/";
    const std::string pipe = std::string(std::getenv("XDG_MUSIC_DIR")) + "/boxed-pipe.wav";
    fs::remove_all(music);
    fs::create_directories(music);
    fs::create_directories(settings);
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::remove(settings + "baseinfo.ini");
    e2e::WriteConfig(CString(Utf8ToWide(settings)), CString(Utf8ToWide(music)));
    // Daily, a few seconds from now, for an hour.
    const time_t at = time(nullptr) + 4;
    tm local{};
    localtime_r(&at, &local);
    {
        std::ofstream f(settings + "VODuvOdivu.ini", std::ios::trunc);
        f << "[Schedule]\nEnableSched=1\nRecSchedStatus=0\nFileRule=2\nFileSpecifyName=" << pipe
          << "\nDateMode=2\nDateWeekly=0\nTimeStartHour=" << local.tm_hour << "\nTimeStartMinute=" << local.tm_min
          << "\nTimeStartSecond=" << local.tm_sec
          << "\nTimeStopMode=0\nTimeDurationHour=1\nTimeDurationMinute=0\nTimeDurationSecond=0\nAutoShutdown=0\n";
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    g_ignored = MainWindows(d);
    e2e::SoundForRecorder sound;
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const Window w = WaitForMainWindow(d, 20000);
    if (!w) Kill(pid);
    ASSERT_NE(w, 0u) << "the main window did not show";
    Window box = 0;
    for (int t = 0; t < 20000 && !box; t += 50) {
        box = FindWindowTitled(d, "Veltrisco");
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(box, 0u) << "no box said that the schedule's file was refused";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // some sound in the take
    kill(pid, SIGTERM);
    const int rc = WaitExit(pid, 20000);
    if (rc == -1) Kill(pid);
    XCloseDisplay(d);
    EXPECT_EQ(rc, 0) << "SIGTERM did not end the program while its box was open";

    std::vector<std::string> takes;
    for (const auto& e : fs::directory_iterator(music))
        if (e.path().extension() == ".wav") takes.push_back(e.path().string());
    ASSERT_EQ(takes.size(), 1u) << "the File Append rule's take is missing";
    int ch = 0, rate = 0;
    EXPECT_FALSE(e2e::ReadWav(takes[0], &ch, &rate).empty()) << "not a finished WAV file: " << takes[0];
    EXPECT_TRUE(fs::exists(settings + "baseinfo.ini")) << "the settings were not saved";
    const std::string schedule = e2e::ReadText(settings + "VODuvOdivu.ini");
    EXPECT_NE(schedule.find("FileRule=1"), std::string::npos) << schedule;
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    fs::remove(pipe);
    fs::remove(settings + "VODuvOdivu.ini");
    fs::remove(settings + "config.ini");
    fs::remove_all(music);
}
