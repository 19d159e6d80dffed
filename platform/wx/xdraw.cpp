#include "platform/wx/xdraw.h"

#include <cairo-xlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <bit>

namespace vrwx {

bool PutOnServer(cairo_surface_t* target, const std::uint32_t* px, int stride, int x, int y, int width, int height) {
    if (!target || !px || width <= 0 || height <= 0 || x < 0 || y < 0) return false;
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) return false;
    Display* display = cairo_xlib_surface_get_display(target);
    Visual* visual = cairo_xlib_surface_get_visual(target);
    const int depth = cairo_xlib_surface_get_depth(target);
    // Colour alone, as the pixels are: a picture with an alpha channel
    // would take their clear top byte for transparency.
    if (!display || !visual || depth != 24) return false;
    if (x + width > cairo_xlib_surface_get_width(target) || y + height > cairo_xlib_surface_get_height(target))
        return false;
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return false;
    // Whatever the drawing library still holds for the picture goes first.
    cairo_surface_flush(target);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(px + static_cast<size_t>(y) * stride + x)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride * 4);
    if (!image) return false;
    if (image->bits_per_pixel != 32) {
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    // The values are in this machine's order; the library turns them to
    // the server's where the two differ.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    const Drawable drawable = cairo_xlib_surface_get_drawable(target);
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    image->data = nullptr;  // the pixels are the caller's
    XDestroyImage(image);
    cairo_surface_mark_dirty_rectangle(target, x, y, width, height);
    return true;
}

}  // namespace vrwx
