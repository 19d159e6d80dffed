// The main window's stored place at a doubled desktop scale: the program
// checks and stores it in the units it places windows in (logical pixels),
// while the display counts physical ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_app.h"
#include "program_run.h"

namespace {

using namespace e2e::program;

constexpr int kScale = 2;

struct Placed {
    int x = 0, y = 0, cx = 0, cy = 0;  // the X window on the root, physical pixels
    int left = 0, top = 0;             // the frame a window manager put around it, if any
};

// Where the X window w lies on the root once its place stops changing
// (bounded), with the frame extents a window manager announced.
Placed PlaceOf(Display* d, Window w) {
    auto read = [&] {
        Placed p;
        XWindowAttributes a;
        Window child = 0;
        if (XGetWindowAttributes(d, w, &a) &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child)) {
            p.cx = a.width;
            p.cy = a.height;
        }
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                               &format, &n, &rest, &data) == Success &&
            data && n == 4) {
            const long* e = reinterpret_cast<const long*>(data);
            p.left = static_cast<int>(e[0]);
            p.top = static_cast<int>(e[2]);
        }
        if (data) XFree(data);
        return p;
    };
    Placed last = read();
    for (int t = 0, same = 0; t < 3000 && same < 4; t += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Placed now = read();
        same = (now.x == last.x && now.y == last.y && now.cx == last.cx && now.cy == last.cy) ? same + 1 : 0;
        last = now;
    }
    return last;
}

// One run of the program at the doubled scale: where its main window came
// to lie, then closed as a user closes it.  False when it did not show or
// did not end cleanly.
bool RunScaled(Display* d, Placed* placed) {
    g_ignored = MainWindows(d);
    setenv("GDK_SCALE", std::to_string(kScale).c_str(), 1);
    const pid_t pid = Start();
    unsetenv("GDK_SCALE");
    if (pid <= 0) return false;
    const Window w = WaitForMainWindow(d, 20000);
    if (!w) {
        Kill(pid);
        return false;
    }
    *placed = PlaceOf(d, w);
    Close(d, w);
    const int rc = WaitExit(pid, 15000);
    if (rc == -1) Kill(pid);
    return rc == 0;
}

// The [FrameWnd] X and Y stored in baseinfo.ini.
bool StoredPlace(const std::string& path, int* x, int* y) {
    const std::string text = e2e::ReadText(path);
    const size_t section = text.find("[FrameWnd]");
    if (section == std::string::npos) return false;
    auto value = [&](const char* key, int* out) {
        const size_t at = text.find(std::string("\n") + key + "=", section);
        if (at == std::string::npos) return false;
        *out = std::atoi(text.c_str() + at + 3);
        return true;
    };
    return value("X", x) && value("Y", y);
}

}  // namespace

// A stored place is used only when it lies on the screen in logical
// pixels with at least half of the window (a place on the physical screen
// but beyond the logical one, or one that leaves most of the window beyond
// it, is dropped, and the window shows wholly on the screen), and a close
// stores a place that the next start puts the window back at.
TEST(RecorderProgram, StoredPlaceAtDoubleScaleIsCheckedAndKeptInLogicalPixels) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    std::filesystem::create_directories(folder);
    const std::string baseInfo = folder + "baseinfo.ini";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    ASSERT_EQ(screenW, 1280);  // the harness's display, physical pixels
    ASSERT_EQ(screenH, 1024);

    struct Case {
        const char* what;
        int x, y;
        bool used;
    };
    const Case cases[] = {
        {"on the physical screen only", 1000, 800, false},
        {"its corner on the logical screen, most of it beyond", 600, 450, false},
        {"on the logical screen", 100, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder + "config.ini");
        {
            std::ofstream f(baseInfo, std::ios::trunc);
            f << "[SkinInfo]\nSkinIndex=0\nEnableSkin=0\n[FrameWnd]\nX=" << c.x << "\nY=" << c.y << "\n";
        }
        Placed first;
        ASSERT_TRUE(RunScaled(d, &first)) << "the program did not show its window or did not end cleanly";
        EXPECT_GT(first.cx, 0);
        EXPECT_GE(first.x - first.left, 0);
        EXPECT_GE(first.y - first.top, 0);
        EXPECT_LE(first.x + first.cx, screenW) << "the window reaches beyond the screen's right edge at " << first.x;
        EXPECT_LE(first.y + first.cy, screenH) << "the window reaches beyond the screen's bottom edge at " << first.y;
        if (c.used) {
            EXPECT_EQ(first.x - first.left, c.x * kScale);
            EXPECT_EQ(first.y - first.top, c.y * kScale);
        }

        // The place stored at the close is in logical pixels and leads the
        // next start back to the same spot.
        int sx = 0, sy = 0;
        ASSERT_TRUE(StoredPlace(baseInfo, &sx, &sy)) << e2e::ReadText(baseInfo);
        EXPECT_EQ(sx * kScale, first.x - first.left);
        EXPECT_EQ(sy * kScale, first.y - first.top);
        Placed second;
        ASSERT_TRUE(RunScaled(d, &second)) << "the second run did not show its window or did not end cleanly";
        EXPECT_EQ(second.x, first.x);
        EXPECT_EQ(second.y, first.y);
    }
    XCloseDisplay(d);
    std::filesystem::remove(baseInfo);
    std::filesystem::remove(folder + "config.ini");
}

// The file list open at the last exit slides in under a main window placed
// low on the doubled scale's smaller screen: the main window goes up so
// that the panel, docked under it, ends on the screen.
TEST(RecorderProgram, TheDockedFileListFitsTheScreenAtDoubleScale) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    std::filesystem::create_directories(folder);
    {
        std::ofstream f(folder + "baseinfo.ini", std::ios::trunc);
        f << "[SkinInfo]\nSkinIndex=0\nEnableSkin=0\n[FrameWnd]\nX=100\nY=250\n";
    }
    {
        std::ofstream f(folder + "config.ini", std::ios::trunc);
        f << "[MainInterface]\nShowFileListOrRecOptionDlg=2\n";
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int screenH = DisplayHeight(d, DefaultScreen(d));
    g_ignored = MainWindows(d);
    setenv("GDK_SCALE", std::to_string(kScale).c_str(), 1);
    const pid_t pid = Start();
    unsetenv("GDK_SCALE");
    ASSERT_GT(pid, 0);
    const Window main = WaitForMainWindow(d, 20000);
    Window list = 0;
    for (int t = 0; t < 10000 && !list; t += 50) {
        list = FindWindowTitled(d, "FileList");
        if (!list) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (main && list) {
        const Placed panel = PlaceOf(d, list);
        const Placed window = PlaceOf(d, main);
        EXPECT_LE(panel.y + panel.cy, screenH) << "the file list runs off the screen's bottom at " << panel.y;
        EXPECT_EQ(panel.y, window.y + window.cy) << "the file list is not docked under the main window";
        EXPECT_GE(window.y, 0);
        EXPECT_LT(window.y, 250 * kScale) << "the main window did not go up";
    }
    EXPECT_NE(main, 0u) << "the program did not show its window";
    EXPECT_NE(list, 0u) << "the file list did not show";
    if (main) Close(d, main);
    if (WaitExit(pid, 15000) == -1) Kill(pid);
    XCloseDisplay(d);
    std::filesystem::remove(folder + "baseinfo.ini");
    std::filesystem::remove(folder + "config.ini");
}
