// The outline of a top-level window with the frame the window manager
// draws around it, from the extents the manager announces on the window
// (_NET_FRAME_EXTENTS), read straight from the X server.
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/wx/gdi.h"
#include "platform/wx/wnd.h"

// Last: the X headers' macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vrwx {

BOOL GetExtendedFrameBounds(HWND hwnd, RECT* out) {
    if (out) *out = RECT{};
    CWnd* wnd = CWnd::FromHandle(hwnd);
    wxWindow* tlw = wnd && wnd->GetWxWindow() ? wxGetTopLevelParent(wnd->GetWxWindow()) : nullptr;
    if (!out || !tlw || !tlw->GetHandle()) return FALSE;
    GtkWidget* widget = static_cast<GtkWidget*>(tlw->GetHandle());
    if (!gtk_widget_get_realized(widget)) return FALSE;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) return FALSE;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const Window xid = GDK_WINDOW_XID(window);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const int status = XGetWindowProperty(display, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                          &after, &data);
    // Without the property no manager frames the window: not bound.
    if (status != Success || type != XA_CARDINAL || format != 32 || count != 4 || !data) {
        if (data) XFree(data);
        return FALSE;
    }
    // Format 32 comes as longs: left, right, top, bottom.
    const long* e = reinterpret_cast<const long*>(data);
    const long left = e[0], right = e[1], top = e[2], bottom = e[3];
    XFree(data);
    // The window itself, without the frame, in root coordinates.
    int x = 0, y = 0;
    Window child = None;
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display, xid, &attrs) ||
        !XTranslateCoordinates(display, xid, attrs.root, 0, 0, &x, &y, &child))
        return FALSE;
    out->left = x - left;
    out->top = y - top;
    out->right = x + attrs.width + right;
    out->bottom = y + attrs.height + bottom;
    return TRUE;
}

}  // namespace vrwx
