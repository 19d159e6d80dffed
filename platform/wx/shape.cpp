// Window shapes straight through the X server (the toolkit applies a shape
// of its own only along with its redraws, so a window that moves step by
// step would show a shape a step behind its place).
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/wx/gdi.h"

// Last: the X headers' macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace vrwx {

void SetVisibleRows(wxWindow* w, int top, int height) {
    wxWindow* tlw = w ? wxGetTopLevelParent(w) : nullptr;
    if (!tlw || !tlw->GetHandle()) return;
    GtkWidget* widget = static_cast<GtkWidget*>(tlw->GetHandle());
    if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window)) return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const Window xid = GDK_WINDOW_XID(window);
    if (height < 0) {
        XShapeCombineMask(display, xid, ShapeBounding, 0, 0, 0, ShapeSet);
    } else {
        XRectangle band{0, static_cast<short>(top), static_cast<unsigned short>(tlw->GetSize().x),
                        static_cast<unsigned short>(height)};
        // No rectangle: nothing of the window shows.
        XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, &band, height > 0 ? 1 : 0, ShapeSet, YXBanded);
    }
    XFlush(display);
}

}  // namespace vrwx
