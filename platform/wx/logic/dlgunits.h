// Dialog units: layouts are given in units of the dialog font, a quarter of
// its average character width across and an eighth of its height down, so
// that a layout keeps its proportions with any font.
#pragma once

#include <vector>

#include "platform/wintypes.h"

namespace vrwx {

struct DialogBaseUnits {
    int cx = 6;   // average character width in pixels
    int cy = 13;  // character height in pixels
};

// widthOf52 is the pixel width of "A".."Z" followed by "a".."z".
DialogBaseUnits BaseUnitsFromFont(int widthOf52, int height);

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

int DluToPixelsX(int dlu, DialogBaseUnits base);
int DluToPixelsY(int dlu, DialogBaseUnits base);
// In place, as MapDialogRect: left and right across, top and bottom down.
void MapDialogRect(RECT* r, DialogBaseUnits base);

// Growing a layout's controls to what their text needs.  Fonts other than
// the one a layout was drawn for are wider, so a control may need more
// room than its rectangle gives; it grows to the right into free space
// only: up to the nearest control beside it (less `gap`), the right edge
// of a control that encloses it (a group box, less `gap`), and the
// parent's width (less `gap`).  Controls the layout already overlaps do
// not limit each other.  Nothing moves or shrinks.
struct LayoutBox {
    RECT r{};
    int needWidth = 0;  // 0: keeps its width
};
std::vector<RECT> GrowToNeeds(const std::vector<LayoutBox>& boxes, int parentWidth, int gap);

// Room made at x: every rectangle that lies at or right of x moves right
// by `width`, every one that spans x (a group box) grows by it.  Nothing
// that did not overlap comes to overlap.
void InsertColumn(std::vector<RECT>* rects, int x, int width);

// After GrowToNeeds (`grown`, one per box): a control whose text still
// lacks room gets it by a column inserted at its right edge, so the
// controls beside it move right and the parent widens.  Returns how much
// wider the parent has become.
int MakeRoom(const std::vector<LayoutBox>& boxes, std::vector<RECT>* grown);

}  // namespace vrwx
