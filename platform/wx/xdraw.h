// Pixels sent to a picture kept on the X server, without the toolkit's
// drawing library in between.
#pragma once

#include <cairo.h>
#include <cstdint>

namespace vrwx {

// Puts the rectangle (x, y, width, height) of px (rows of stride values
// 0x00RRGGBB) at the same place on target, a surface of the X server's,
// with a plain image request: the drawing library sends pictures this
// large through shared memory and asks the server for a completion event,
// which wakes the program once more for each one.  False when target is
// not a picture this can fill (another kind of surface, another pixel
// layout): the caller then draws it the usual way.
bool PutOnServer(cairo_surface_t* target, const std::uint32_t* px, int stride, int x, int y, int width, int height);

}  // namespace vrwx
