// Helpers of the window tests.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "platform/wx/gdi.h"
#include "platform/wx/logic/skindef.h"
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

// The colour most pixels of r show (a control's face behind its text).
inline COLORREF MostCommonColour(const wxImage& img, const wxRect& r) {
    std::map<COLORREF, int> counts;
    const wxRect in = r.Intersect(wxRect(0, 0, img.GetWidth(), img.GetHeight()));
    for (int y = in.y; y < in.GetBottom() + 1; ++y)
        for (int x = in.x; x < in.GetRight() + 1; ++x) ++counts[PixelAt(img, x, y)];
    COLORREF best = 0;
    int most = -1;
    for (const auto& [c, n] : counts)
        if (n > most) {
            best = c;
            most = n;
        }
    return best;
}

// How strongly the ink of r (its text, its marks) stands out: the highest
// contrast of a pixel against the colour most of r shows, from 1 (nothing
// drawn) to 21 (black on white).
inline double InkContrast(const wxImage& img, const wxRect& r, COLORREF* ink = nullptr) {
    const COLORREF face = MostCommonColour(img, r);
    const wxRect in = r.Intersect(wxRect(0, 0, img.GetWidth(), img.GetHeight()));
    double best = 1;
    for (int y = in.y; y < in.GetBottom() + 1; ++y)
        for (int x = in.x; x < in.GetRight() + 1; ++x) {
            const double c = vrwx::ContrastRatio(PixelAt(img, x, y), face);
            if (c > best) {
                best = c;
                if (ink) *ink = PixelAt(img, x, y);
            }
        }
    return best;
}

// How the first thing met walking from a point of a picture (on a
// background) by a step stands out against that background: the stronger
// of its first two pixels that differ from it (an edge may be smoothed
// over one pixel); 1 when nothing is met.
inline double EdgeContrast(const wxImage& img, wxPoint from, wxPoint step) {
    const wxRect all(0, 0, img.GetWidth(), img.GetHeight());
    if (!all.Contains(from)) return 1;
    const COLORREF back = PixelAt(img, from.x, from.y);
    double best = 1;
    int seen = 0;
    for (wxPoint p = from; all.Contains(p) && seen < 2; p += step) {
        const COLORREF c = PixelAt(img, p.x, p.y);
        if (ColorDistance(c, back) <= 12) continue;
        best = std::max(best, vrwx::ContrastRatio(c, back));
        ++seen;
    }
    return best;
}

// A line of a check list (a list box with a box on every line): its box's
// cell and its text's cell, in the list's own coordinates.
struct CheckListCells {
    wxRect box, text;
};
inline CheckListCells CheckListLine(wxListBox* list, int line) {
    GtkTreeView* tv = list->m_treeview;
    GtkTreePath* path = gtk_tree_path_new_from_indices(line, -1);
    CheckListCells out;
    for (int col = 0; col < 2; ++col) {
        GdkRectangle r{};
        gtk_tree_view_get_background_area(tv, path, gtk_tree_view_get_column(tv, col), &r);
        gtk_tree_view_convert_bin_window_to_widget_coords(tv, r.x, r.y, &r.x, &r.y);
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(tv), static_cast<GtkWidget*>(list->GetHandle()), r.x, r.y, &x, &y);
        (col == 0 ? out.box : out.text) = wxRect(x, y, r.width, r.height);
    }
    gtk_tree_path_free(path);
    return out;
}

// How a check list line's box stands out on the line: walked from the
// left edge of its cell along its middle.
inline double CheckListBoxEdge(const wxImage& img, const wxRect& boxCell) {
    return EdgeContrast(img, boxCell.GetLeftTop() + wxPoint(1, boxCell.height / 2), wxPoint(1, 0));
}

// Why a control disabled does not show so beside the same control enabled
// (regions of pictures), or "" when it does: its ink stands out at most
// inkRatio times as much (text that stays readable fades by a fifth at
// least), or the face it shows differs plainly (a button lying flat on the
// window, a box greyed).
inline std::string DisabledLookFault(const wxImage& enabledShot, const wxRect& enabled, const wxImage& disabledShot,
                                     const wxRect& disabled, double inkRatio = 0.8) {
    const double on = InkContrast(enabledShot, enabled), off = InkContrast(disabledShot, disabled);
    const COLORREF faceOn = MostCommonColour(enabledShot, enabled), faceOff = MostCommonColour(disabledShot, disabled);
    if (off <= inkRatio * on || ColorDistance(faceOn, faceOff) >= 40) return "";
    char b[160];
    std::snprintf(b, sizeof b, "ink %.2f enabled, %.2f disabled; face %s enabled, %s disabled", on, off,
                  Hex(faceOn).c_str(), Hex(faceOff).c_str());
    return b;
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

// The outline of a popup menu on the screen (its top-level window).
inline wxRect MenuOnScreen(GtkWidget* menu) {
    GdkWindow* w = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    if (!w) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(w, &x, &y);
    return wxRect(x, y, gdk_window_get_width(w), gdk_window_get_height(w));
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

// Runs fn once a toolkit box (a GtkDialog) is on the screen and its OK
// button laid out in it.
inline void WhenLaidOut(GtkWidget* w, std::function<void(GtkWidget*)> fn, int triesLeft = 300) {
    vrwx::RunOnGui([w, fn, triesLeft] {
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
        GtkAllocation box{}, button{};
        gtk_widget_get_allocation(w, &box);
        if (ok) gtk_widget_get_allocation(ok, &button);
        const bool laidOut = ok && gtk_widget_get_mapped(ok) && button.y + button.height <= box.height;
        if ((gtk_widget_get_mapped(w) && laidOut) || triesLeft <= 0) {
            fn(w);
            return;
        }
        g_usleep(10000);
        WhenLaidOut(w, fn, triesLeft - 1);
    });
}

// Where a toolkit message box showed and what it said.
struct ToolkitBoxLook {
    GdkRectangle box{}, work{}, ok{};  // the box with its frame, the work area, its OK button
    std::string text;

    // "" when the box lay inside the work area with its OK button on it;
    // else what was wrong.
    std::string Faults() const {
        auto inside = [](const GdkRectangle& in, const GdkRectangle& r) {
            return r.width > 0 && r.x >= in.x && r.y >= in.y && r.x + r.width <= in.x + in.width &&
                   r.y + r.height <= in.y + in.height;
        };
        auto show = [](const GdkRectangle& r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height);
        };
        if (text.empty()) return "no box showed";
        if (!inside(work, box)) return "the box at " + show(box) + " leaves the work area " + show(work);
        if (!inside(box, ok)) return "OK at " + show(ok) + " lies outside the box at " + show(box);
        return "";
    }
};

// The next toolkit message box: its look goes into *look, then its OK
// button is pressed.
inline void AnswerToolkitBoxOk(ToolkitBoxLook* look) {
    WhenShown(GTK_TYPE_MESSAGE_DIALOG, [look](GtkWidget* w) {
        WhenLaidOut(w, [look](GtkWidget* d) {
            gdk_window_get_frame_extents(gtk_widget_get_window(d), &look->box);
            GdkDisplay* display = gtk_widget_get_display(d);
            gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(display, gtk_widget_get_window(d)),
                                     &look->work);
            if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_OK)) {
                GtkAllocation a{};
                gtk_widget_get_allocation(button, &a);
                int x = 0, y = 0;
                gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
                look->ok = GdkRectangle{x + a.x, y + a.y, a.width, a.height};
            }
            // The text's labels, each in a scrolled window (and its viewport).
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d));
            GList* children = gtk_container_get_children(GTK_CONTAINER(area));
            for (GList* l = children; l; l = l->next) {
                GtkWidget* label = GTK_WIDGET(l->data);
                while (label && GTK_IS_BIN(label)) label = gtk_bin_get_child(GTK_BIN(label));
                if (label && GTK_IS_LABEL(label)) look->text += gtk_label_get_text(GTK_LABEL(label));
            }
            g_list_free(children);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
        });
    });
}

}  // namespace uitest
