// Starts a program and measures it as a user meets it:
//   window_probe TITLE SETTLE_MS PROGRAM [ARGS...]
// prints "start_ms=S rss_kb=R exit_ms=E": S from the start to the mapping
// of the top-level window titled TITLE, R the program's resident memory
// SETTLE_MS after that, E from the window's close (as its close box sends
// it) to the end of the process.  Exit status 1 when the window never
// showed or the program did not end within 20 s.
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app_e2e/program_run.h"  // Close: as the close box does

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool HasTitle(Display* d, Window w, const char* title) {
    char* name = nullptr;
    const bool match = XFetchName(d, w, &name) && name && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    return match;
}

// A viewable top-level window titled title, or 0.
Window FindMapped(Display* d, const char* title) {
    Window root = 0, parent = 0, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && HasTitle(d, kids[i], title))
            found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
}

long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
        status.ignore(1 << 12, '\n');
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_probe TITLE SETTLE_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* title = argv[1];
    const int settleMs = std::atoi(argv[2]);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 2;
    }
    // Every mapping of a top-level window arrives as an event: no polling.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    const Clock::time_point t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fprintf(stderr, "window_probe: %s did not start\n", argv[3]);
        return 2;
    }
    Window w = 0;
    while (!w && MsSince(t0) < 20000) {
        if (!XPending(d)) {
            // The next event, or after 50 ms a look at the tree, in case the
            // window was mapped under another parent (a window manager's frame).
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(d), &fds);
            timeval tv{0, 50000};
            if (select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv) <= 0) {
                w = FindMapped(d, title);
                continue;
            }
            if (!XPending(d)) continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && HasTitle(d, ev.xmap.window, title)) w = ev.xmap.window;
    }
    const double startMs = MsSince(t0);
    long rss = -1;
    double exitMs = -1;
    if (w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        rss = RssKb(pid);
        const Clock::time_point t1 = Clock::now();
        e2e::program::Close(d, w);
        int status = 0;
        while (MsSince(t1) < 20000) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exitMs = MsSince(t1);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (exitMs < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(d);
    std::printf("start_ms=%.1f rss_kb=%ld exit_ms=%.1f\n", w ? startMs : -1.0, rss, exitMs);
    return w && exitMs >= 0 ? 0 : 1;
}
