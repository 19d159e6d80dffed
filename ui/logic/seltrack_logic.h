// The geometry of the trackbar that shows a selection (CSelTrackBar): where
// a position lies on the channel and which position a point picks.
#pragma once

namespace seltrack {

// Horizontal room the thumb takes on each side of its centre.
constexpr int kThumbHalf = 5;

// The x of a position's centre on a bar width pixels wide.  A range whose
// end is not after its start puts every position at the channel's left end.
int PosToX(int pos, int minPos, int maxPos, int width);
// The position nearest to x (clamped to the range).
int XToPos(int x, int minPos, int maxPos, int width);
// The position clamped to the range.
int Clamp(int pos, int minPos, int maxPos);

}  // namespace seltrack
