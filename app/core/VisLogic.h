// The display window's picture and text placement, without a display:
// CVisWnd turns these primitives into drawing calls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/wintypes.h"

namespace vislogic {

struct Prim {
    enum Kind { LINE, PIXEL } kind;
    int x0, y0, x1, y1;  // LINE: from (x0,y0) to (x1,y1), end excluded; PIXEL: (x0,y0)
    DWORD color;
};

struct Picture {
    int mode = 1;      // 0 none, 1 monitor, 2 recording, 3 playback bars, 4 mono curve
    int channels = 2;
    const float* levelL = nullptr;  // 100 values each
    const float* levelR = nullptr;
    DWORD text = 0xFAFAFA;
};

// A level 0..1 as a height of 0..H/2 pixels.
int LevelHeight(float v, int H);
// The line colour: the text colour, halved per component in mode 1.
DWORD LineColor(int mode, DWORD text);
// The picture for a client area of W x H.
void ComposePicture(const Picture& p, int W, int H, std::vector<Prim>& out);

// A picture's pixels: rows of W values 0x00RRGGBB.
uint32_t PixelOf(DWORD colorref);
// The pixels the primitives set as a solid pen of width 1 draws them (no
// blending, a line up to but not including its end point), as filled
// rectangles in drawing order; the picture's lines are upright or level.
struct Fill {
    RECT r;  // right and bottom excluded
    DWORD color;
};
void ToFills(const std::vector<Prim>& prims, std::vector<Fill>& out);
// Sets the fills' pixels into px (W x H); what falls outside is left out.
void Rasterize(const std::vector<Fill>& fills, uint32_t* px, int W, int H);
// The smallest rectangle (right and bottom excluded) holding every fill;
// empty (left >= right) when there is none.
RECT FillBounds(const std::vector<Fill>& fills);
// The smallest rectangle holding every pixel inside `within` where a and b
// (W x H each) differ; empty when none does.
RECT ChangedBounds(const uint32_t* a, const uint32_t* b, int W, int H, const RECT& within);
// Whether two rectangles (right and bottom excluded) share a pixel.
bool Overlap(const RECT& a, const RECT& b);
// The pixels two rectangles share (empty when none); the smallest
// rectangle holding both (an empty one adds nothing).
RECT Intersection(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);

// The state line: blinking while monitoring and recording, the position
// while playing or paused in a playback.  blink is the window's counter.
CString StateLine(const CString& state, int engineState, const CString& position, int& blink);

// The scrolling info line's x; scrolling and scrollX are the window's state.
int InfoLineX(int textWidth, int W, bool& scrolling, int& scrollX);

// The left x of a text of width w centred on cx.
inline int Centered(int cx, int w) { return cx - w / 2; }

}  // namespace vislogic
