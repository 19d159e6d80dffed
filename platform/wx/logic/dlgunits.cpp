#include "platform/wx/logic/dlgunits.h"

#include <cstdint>

namespace vrwx {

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

}  // namespace vrwx
