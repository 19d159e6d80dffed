// The program itself as a process of its own: started from its file,
// found by its main window on the harness's display, closed as a user
// closes it, waited for.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace e2e::program {

// Starts the program; its process id, or -1.  checkLeaks: the run ends
// with the leak checker's verdict (a leak makes the exit status non-zero);
// only the system libraries' own leaks listed in the suppressions file are
// let through.
inline pid_t Start(bool checkLeaks = false) {
    if (checkLeaks) {
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" VR_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    } else {
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }
    const char* argv[] = {VR_RECORDER_PATH, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, VR_RECORDER_PATH, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
}

// Waits for the process to end; its exit status, or -1 on a time-out.
inline int WaitExit(pid_t pid, int ms) {
    for (int t = 0; t < ms; t += 50) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Ends a process that did not end by itself.
inline void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline std::vector<Window> g_ignored;  // windows of this test process

// The program's main windows on the display, other than g_ignored.
inline std::vector<Window> MainWindows(Display* d) {
    std::vector<Window> out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, kids[i], &name) && name) {
            if (std::string(name) == "Veltrisco Recorder" && XGetWindowAttributes(d, kids[i], &a) &&
                a.map_state == IsViewable &&
                std::find(g_ignored.begin(), g_ignored.end(), kids[i]) == g_ignored.end())
                out.push_back(kids[i]);
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return out;
}

// Waits up to ms for one main window; 0 when none showed.
inline Window WaitForMainWindow(Display* d, int ms) {
    for (int t = 0; t < ms; t += 50) {
        std::vector<Window> wins = MainWindows(d);
        if (wins.size() == 1) return wins[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// A viewable top-level window titled title, or 0.
inline Window FindWindowTitled(Display* d, const std::string& title) {
    Window root = 0, parent = 0, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, kids[i], &name) && name) {
            if (title == name && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) found = kids[i];
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return found;
}

// Closes the window as its close box does: the program's exit sequence.
inline void Close(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// Ctrl+Alt+key through XTest: a global hot key of the program.
inline void PressHotKey(Display* d, KeySym key) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L),
                  k = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XFlush(d);
}

}  // namespace e2e::program
