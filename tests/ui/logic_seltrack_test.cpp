// The geometry of the trackbar that draws a selection.
#include <gtest/gtest.h>

#include "ui/logic/seltrack_logic.h"

TEST(SelTrackGeometry, PositionsAndPointsMapBothWays) {
    const int width = 210;  // 200 pixels of channel between the thumb's halves
    EXPECT_EQ(seltrack::PosToX(0, 0, 100, width), seltrack::kThumbHalf);
    EXPECT_EQ(seltrack::PosToX(100, 0, 100, width), width - seltrack::kThumbHalf);
    EXPECT_EQ(seltrack::PosToX(50, 0, 100, width), 105);
    for (int pos : {0, 1, 37, 50, 99, 100}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(seltrack::XToPos(seltrack::PosToX(pos, 0, 100, width), 0, 100, width), pos);
    }
    // Outside the channel: the ends.
    EXPECT_EQ(seltrack::XToPos(-40, 0, 100, width), 0);
    EXPECT_EQ(seltrack::XToPos(500, 0, 100, width), 100);
    EXPECT_EQ(seltrack::PosToX(300, 0, 100, width), width - seltrack::kThumbHalf);
    // A range with nothing in it (a source that could not be measured).
    EXPECT_EQ(seltrack::PosToX(0, 0, 0, width), seltrack::kThumbHalf);
    EXPECT_EQ(seltrack::XToPos(100, 0, 0, width), 0);
    EXPECT_EQ(seltrack::XToPos(100, 0, 205, 4), 0);  // no room to draw
    EXPECT_EQ(seltrack::Clamp(-3, 0, 205), 0);
    EXPECT_EQ(seltrack::Clamp(206, 0, 205), 205);
}
