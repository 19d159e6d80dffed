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
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
