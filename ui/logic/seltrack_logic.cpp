/*
 * Converts between a selection track's positions and pixel x. The range maps linearly onto the
 * width less kThumbHalf at each end.
 */
#include "ui/logic/seltrack_logic.h"

namespace seltrack {

int Clamp(int pos, int minPos, int maxPos) {
    // An inverted range returns minPos.
    if (maxPos < minPos) return minPos;
    return pos < minPos ? minPos : (pos > maxPos ? maxPos : pos);
}

int PosToX(int pos, int minPos, int maxPos, int width) {
    const int span = width - 2 * kThumbHalf;
    if (maxPos <= minPos || span <= 0) return kThumbHalf;
    // The product is 64-bit so large ranges cannot overflow. For example, with span 200, range
    // 0..100 and pos 50, x is kThumbHalf + 100.
    const long long offset = static_cast<long long>(Clamp(pos, minPos, maxPos) - minPos) * span / (maxPos - minPos);
    return kThumbHalf + static_cast<int>(offset);
}

int XToPos(int x, int minPos, int maxPos, int width) {
    const int span = width - 2 * kThumbHalf;
    if (maxPos <= minPos || span <= 0) return minPos;
    const long long range = maxPos - minPos;
    const long long offset = static_cast<long long>(x - kThumbHalf) * range;
    // Rounded to the nearest position.
    const long long pos = offset >= 0 ? (offset + span / 2) / span : -((-offset + span / 2) / span);
    return Clamp(minPos + static_cast<int>(pos), minPos, maxPos);
}

}  // namespace seltrack
