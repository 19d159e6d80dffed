/*
 * Converts dialog-unit layouts to pixels and widens control rectangles until their text fits. Base
 * units come from the font, and MulDiv scales every unit. GrowToNeeds widens each control into
 * free space first; MakeRoom then takes its result, one rectangle per box, and opens columns with
 * InsertColumn for whatever width is still lacking, pushing the neighbours right.
 */
#include "platform/wx/logic/dlgunits.h"

#include <algorithm>
#include <cstdint>

namespace vrwx {

// The product is taken in 64 bits so it cannot overflow, and rounding works on magnitudes:
// MulDiv(7, 6, 4) is 42/4 = 10.5, giving 11, and MulDiv(-7, 6, 4) gives -11.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t p = static_cast<std::int64_t>(a) * b;
    bool neg = (p < 0) != (c < 0);
    std::int64_t ap = p < 0 ? -p : p;
    std::int64_t ac = c < 0 ? -static_cast<std::int64_t>(c) : c;
    std::int64_t q = (ap + ac / 2) / ac;
    return static_cast<int>(neg ? -q : q);
}

DialogBaseUnits BaseUnitsFromFont(int widthOf52, int height) {
    DialogBaseUnits u;
    // The average width is widthOf52/52 rounded to nearest: 338 gives 13, then 14/2 = 7. Missing
    // metrics fall back to 6 by 13.
    u.cx = widthOf52 > 0 ? (widthOf52 / 26 + 1) / 2 : 6;
    if (u.cx < 1) u.cx = 1;
    u.cy = height > 0 ? height : 13;
    return u;
}

int DluToPixelsX(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.cx, 4); }
int DluToPixelsY(int dlu, DialogBaseUnits base) { return MulDiv(dlu, base.cy, 8); }

void MapDialogRect(RECT* r, DialogBaseUnits base) {
    if (!r) return;
    r->left = DluToPixelsX(r->left, base);
    r->right = DluToPixelsX(r->right, base);
    r->top = DluToPixelsY(r->top, base);
    r->bottom = DluToPixelsY(r->bottom, base);
}

namespace {

bool Intersect(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Encloses(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

// Limits are measured against the original rectangles, not grown ones. For example, a box from 10
// to 60 that needs 80, with a neighbour beside it at 75 and gap 4, gets limit 71 and ends at 71.
std::vector<RECT> GrowToNeeds(const std::vector<LayoutBox>& boxes, int parentWidth, int gap) {
    std::vector<RECT> out;
    out.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        RECT r = boxes[i].r;
        const int width = r.right - r.left;
        if (boxes[i].needWidth > width) {
            int limit = parentWidth - gap;
            for (size_t j = 0; j < boxes.size(); ++j) {
                if (j == i) continue;
                const RECT& o = boxes[j].r;
                // The second test keeps an identical rectangle from counting as an enclosing group
                // box; such a box overlaps r and is skipped by the next test.
                if (Encloses(o, r) && !Encloses(r, o)) {
                    limit = std::min(limit, static_cast<int>(o.right) - gap);
                    continue;
                }
                if (Intersect(o, r)) continue;  // overlapped in the layout itself
                const bool sideBySide = o.top < r.bottom && r.top < o.bottom;
                if (sideBySide && o.left >= r.right) limit = std::min(limit, static_cast<int>(o.left) - gap);
            }
            const int grown = std::min(static_cast<int>(r.left) + boxes[i].needWidth, limit);
            // A control only widens: when the limit lies left of its edge, it keeps its edge.
            if (grown > r.right) r.right = grown;
        }
        out.push_back(r);
    }
    return out;
}

void InsertColumn(std::vector<RECT>* rects, int x, int width) {
    if (!rects || width <= 0) return;
    for (RECT& r : *rects) {
        if (r.left >= x) {
            r.left += width;
            r.right += width;
        } else if (r.right > x) {
            r.right += width;
        }
    }
}

// Returns 0, changing nothing, unless there is one rectangle per box. Each insert shifts the
// rectangles to the right, including boxes not yet visited. The box itself ends exactly at x, so
// InsertColumn leaves it alone, and its new right edge is set here.
int MakeRoom(const std::vector<LayoutBox>& boxes, std::vector<RECT>* grown) {
    if (!grown || grown->size() != boxes.size()) return 0;
    int added = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        RECT& r = (*grown)[i];
        const int lack = boxes[i].needWidth - static_cast<int>(r.right - r.left);
        if (lack <= 0) continue;
        const int x = r.right;
        InsertColumn(grown, x, lack);
        r.right = x + lack;
        added += lack;
    }
    return added;
}

}  // namespace vrwx
