// The display's pointer and keyboard driven through XTest, as a person
// uses them, and where a widget lies on the screen.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/wx/wxlayer.h"

// Last: the X headers' macros clash with names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace uitest {

// The pointer and keyboard of the display, driven through XTest.
class XInput {
public:
    XInput() : m_d(XOpenDisplay(nullptr)) {
        int ev, er, maj, min;
        if (!m_d || !XTestQueryExtension(m_d, &ev, &er, &maj, &min)) ADD_FAILURE() << "no display with XTEST";
    }
    ~XInput() {
        if (m_d) XCloseDisplay(m_d);
    }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XFlush(m_d);
    }
    // Press and release of the left button at (x, y), sent at once: the
    // toolkit sees them when it next runs.
    void Click(int x, int y) {
        MoveTo(x, y);
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XFlush(m_d);
    }
    // The same, with the toolkit running between press and release (a
    // push button shows itself pressed first).
    void ClickSlowly(int x, int y) {
        MoveTo(x, y);
        vrwx::PumpUntil([] { return false; }, 100);
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XFlush(m_d);
        vrwx::PumpUntil([] { return false; }, 100);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XFlush(m_d);
    }
    // A click with a key held down (Control, Shift).
    void ClickWith(KeySym held, int x, int y) {
        const KeyCode k = XKeysymToKeycode(m_d, held);
        XTestFakeKeyEvent(m_d, k, True, 0);
        Click(x, y);
        XTestFakeKeyEvent(m_d, k, False, 0);
        XFlush(m_d);
    }
    void Key(KeySym sym) {
        const KeyCode k = XKeysymToKeycode(m_d, sym);
        XTestFakeKeyEvent(m_d, k, True, 0);
        XTestFakeKeyEvent(m_d, k, False, 0);
        XFlush(m_d);
    }
    // Lower-case letters, digits, spaces and dots, as typed.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            const char name[2] = {*c, 0};
            Key(*c == ' ' ? XK_space : *c == '.' ? XK_period : XStringToKeysym(name));
        }
    }

private:
    Display* m_d;
};

// The centre of a mapped widget on the screen.
inline bool ScreenCentre(GtkWidget* w, int* x, int* y) {
    if (!w || !gtk_widget_get_mapped(w)) return false;
    GdkWindow* win = gtk_widget_get_window(w);
    if (!win) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int ox = 0, oy = 0;
    gdk_window_get_origin(win, &ox, &oy);
    *x = ox + a.x + a.width / 2;
    *y = oy + a.y + a.height / 2;
    return true;
}

// Hands the X keyboard to a top-level window, as a window manager does for
// the window clicked (the test display runs none), and waits, bounded,
// until the display has done it.
inline bool GiveKeyboard(GtkWidget* top) {
    GdkWindow* w = top ? gtk_widget_get_window(top) : nullptr;
    if (!w) return false;
    Display* d = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(top));
    const Window want = GDK_WINDOW_XID(w);
    auto holds = [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == want && gtk_window_has_toplevel_focus(GTK_WINDOW(top));
    };
    if (holds()) return true;
    gdk_window_focus(w, GDK_CURRENT_TIME);
    gdk_display_sync(gtk_widget_get_display(top));
    return vrwx::PumpUntil(holds, 3000) != FALSE;
}

}  // namespace uitest
