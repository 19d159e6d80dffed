// Helpers of the window tests.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/wx/gdi.h"
#include "platform/wx/wnd.h"
#include "platform/wx/wxlayer.h"

namespace uitest {

// Lets the toolkit run for ms milliseconds (painting, timers, posts).
inline void Pump(DWORD ms) {
    vrwx::PumpUntil([] { return false; }, ms);
}

inline bool PumpFor(const std::function<bool()>& pred, DWORD ms = 3000) { return vrwx::PumpUntil(pred, ms) != FALSE; }

inline COLORREF PixelAt(const wxImage& img, int x, int y) {
    return RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

inline int ColorDistance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

inline std::string Hex(COLORREF c) {
    char b[16];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return b;
}

#define EXPECT_COLOR_NEAR(actual, expected, tol)                                    \
    do {                                                                            \
        const COLORREF got_ = (actual), want_ = (expected);                         \
        EXPECT_LE(::uitest::ColorDistance(got_, want_), (tol))                      \
            << "got " << ::uitest::Hex(got_) << ", want " << ::uitest::Hex(want_); \
    } while (0)

// Draws a window's own painting into a bitmap of its size.
inline wxImage PaintToImage(CWnd& w) {
    wxSize s = w.GetWxWindow()->GetClientSize();
    wxBitmap bmp(s.x > 0 ? s.x : 1, s.y > 0 ? s.y : 1, 24);
    {
        wxMemoryDC dc(bmp);
        w.OnDraw(dc);
    }
    return bmp.ConvertToImage();
}

// What the screen shows of a window, once it has painted (the pointer is
// moved out of the way first, so nothing shows a hover look).
inline wxImage Screenshot(wxWindow* w) {
    if (GdkDisplay* d = gdk_display_get_default())
        if (GdkSeat* seat = gdk_display_get_default_seat(d))
            if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
                gdk_device_warp(pointer, gdk_display_get_default_screen(d), 1270, 1010);
    Pump(60);
    return vrwx::CaptureWindow(w);
}

// What the X server shows of a window right now: nothing of the toolkit
// runs first (no painting, no events), unlike Screenshot.
inline wxImage ScreenNow(wxWindow* w) {
    GdkWindow* root = gdk_get_default_root_window();
    const wxRect rc = w->GetScreenRect();
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, rc.x, rc.y, rc.width, rc.height);
    if (!pb) return wxImage();
    wxImage img(gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb), false);
    const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const guchar* p = px + y * stride + x * channels;
            img.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pb);
    return img;
}

// A toolkit command event sent as the control itself would send it.
inline void Fire(wxWindow* control, wxEventType type, int intValue = 0) {
    wxCommandEvent e(type, control->GetId());
    e.SetEventObject(control);
    e.SetInt(intValue);
    control->GetEventHandler()->ProcessEvent(e);
}

// A top-level GTK window of a type that shows up (a native dialog), or null.
inline GtkWidget* FindGtkToplevel(GType type) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

// The menu of a popup that shows now, or null.
inline GtkWidget* FindVisibleMenu() {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!gtk_widget_get_visible(w) || !GTK_IS_BIN(w)) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
        if (child && GTK_IS_MENU(child)) found = child;
    }
    g_list_free(all);
    return found;
}

inline void WhenMenuShown(std::function<void(GtkWidget*)> fn, int triesLeft = 300) {
    // Looked for every 10 ms from a toolkit timer, so that input and drawing
    // go on between looks: a popup opened by a pointer click still queued
    // shows only once the toolkit has read that click.
    struct Watch {
        std::function<void(GtkWidget*)> fn;
        int triesLeft;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            if (GtkWidget* m = FindVisibleMenu()) {
                w->fn(m);
                return G_SOURCE_REMOVE;
            }
            if (--w->triesLeft <= 0) {
                ADD_FAILURE() << "the popup menu never showed";
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        new Watch{std::move(fn), triesLeft}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

// Runs fn on the GUI thread once a native dialog of that type shows
// (polled from the toolkit's loop, which the dialog runs).
inline void WhenShown(GType type, std::function<void(GtkWidget*)> fn, int triesLeft = 300) {
    vrwx::RunOnGui([type, fn, triesLeft] {
        if (GtkWidget* w = FindGtkToplevel(type)) {
            fn(w);
            return;
        }
        if (triesLeft <= 0) {
            ADD_FAILURE() << "the native dialog never showed";
            return;
        }
        g_usleep(10000);
        WhenShown(type, fn, triesLeft - 1);
    });
}

}  // namespace uitest
