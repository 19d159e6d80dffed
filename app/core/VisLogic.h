// The display window's picture and text placement, without a display:
// CVisWnd turns these primitives into drawing calls.
#pragma once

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

// The state line: blinking while monitoring and recording, the position
// while playing or paused in a playback.  blink is the window's counter.
CString StateLine(const CString& state, int engineState, const CString& position, int& blink);

// The scrolling info line's x; scrolling and scrollX are the window's state.
int InfoLineX(int textWidth, int W, bool& scrolling, int& scrollX);

// The left x of a text of width w centred on cx.
inline int Centered(int cx, int w) { return cx - w / 2; }

}  // namespace vislogic
