// Node rectangles of the dock layout for several window sizes.
#include "view/dock_layout.h"

#include <gtest/gtest.h>

using namespace qd;

namespace {

void expectRect(const DockRect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.w, w) << what;
    EXPECT_FLOAT_EQ(r.h, h) << what;
}

}  // namespace

TEST(DockLayout, DefaultWindowBelowTheMenuBar) {
    // 1280 x 820 window, 22 px menu bar: left 0.16, right 0.27 of the rest,
    // spare 0.30 of the height, bottom bar 0.14 of the rest, top 30 px.
    DockRects r = computeDockRects(0, 22, 1280, 798, 0, 0, 0.30f);
    expectRect(r.slot[kSlotLeft], 0, 22, 204, 798, "left");
    expectRect(r.slot[kSlotRight], 990, 22, 290, 798, "right");
    expectRect(r.slot[kSlotTop], 204, 22, 786, 30, "top");
    expectRect(r.slot[kSlotCenter], 204, 52, 786, 451, "centre");
    expectRect(r.slot[kSlotBottomBar], 204, 503, 786, 78, "bottom bar");
    expectRect(r.slot[kSlotBottomSpare], 204, 581, 786, 239, "bottom spare");
}

TEST(DockLayout, BottomNodeFoldsAwayWhileEmptyAndOpensForAPanel) {
    // 1280 x 820 as the program lays it out: the bottom node empty (the bar
    // stops at 78 px, the centre takes the rest), or holding the piano roll
    // (0.54 of the height; the bar keeps its two lines).
    struct Case {
        const char* what;
        float ratio;
        float centreH, barY, barH, spareY, spareH;
    };
    const Case cases[] = {
        {"empty", kSpareRatioEmpty, 690, 742, 78, 820, 0},
        {"in use", kSpareRatioInUse, 282, 334, 56, 390, 430},
    };
    for (const Case& c : cases) {
        DockRects r = computeDockRects(0, 22, 1280, 798, 0, 0, c.ratio);
        expectRect(r.slot[kSlotTop], 204, 22, 786, 30, c.what);
        expectRect(r.slot[kSlotCenter], 204, 52, 786, c.centreH, c.what);
        expectRect(r.slot[kSlotBottomBar], 204, c.barY, 786, c.barH, c.what);
        expectRect(r.slot[kSlotBottomSpare], 204, c.spareY, 786, c.spareH, c.what);
        expectRect(r.slot[kSlotRight], 990, 22, 290, 798, c.what);
    }
}

TEST(DockLayout, TopNodeInTheThreeHeightRegimes) {
    struct Case {
        float areaH;    // chosen so that the middle node gets the height below
        float midH;
        float topH;
    };
    const Case cases[] = {
        {255, 199, 24},    // middle 240 px or less: 12.5 % (the bar at its 56 px minimum)
        {1078, 1000, 30},  // 1000 px: 30 px, 3 % (the bar at its 78 px maximum)
        {2078, 2000, 40},  // above 1500 px the ratio stays at 2 %
    };
    for (const Case& c : cases) {
        DockRects r = computeDockRects(0, 0, 1000, c.areaH);
        const DockRect& top = r.slot[kSlotTop];
        const DockRect& centre = r.slot[kSlotCenter];
        EXPECT_FLOAT_EQ(top.h + centre.h, c.midH) << c.areaH;
        EXPECT_FLOAT_EQ(top.h, c.topH) << c.areaH;
        EXPECT_FLOAT_EQ(centre.y, top.y + top.h) << c.areaH;
    }
    EXPECT_FLOAT_EQ(dockTopRatio(240), 0.125f);
    EXPECT_FLOAT_EQ(dockTopRatio(241), 30.0f / 241);
    EXPECT_FLOAT_EQ(dockTopRatio(1500), 0.02f);
}

TEST(DockLayout, NodesTileTheAreaWithoutGapsAtOddSizes) {
    for (float ratio : {kSpareRatioEmpty, kSpareRatioInUse}) {
        for (float w : {641.0f, 1000.0f, 1917.0f}) {
            for (float h : {301.0f, 777.0f, 1199.0f}) {
                DockRects r = computeDockRects(10, 30, w, h, 0, 0, ratio);
                float area = 0;
                for (const DockRect& s : r.slot) {
                    EXPECT_EQ(s.x, float(int(s.x)));
                    EXPECT_EQ(s.w, float(int(s.w)));
                    EXPECT_GE(s.h, 0.0f);
                    area += s.w * s.h;
                }
                EXPECT_FLOAT_EQ(area, w * h) << w << "x" << h << " spare " << ratio;
                const DockRect& right = r.slot[kSlotRight];
                EXPECT_FLOAT_EQ(right.x + right.w, 10 + w);
                const DockRect& spare = r.slot[kSlotBottomSpare];
                EXPECT_FLOAT_EQ(spare.y + spare.h, 30 + h);
            }
        }
    }
}

TEST(DockLayout, ColumnWidthsChosenByTheUserReplaceTheRatios) {
    DockRects r = computeDockRects(0, 0, 1280, 800, 300, 250);
    EXPECT_FLOAT_EQ(r.slot[kSlotLeft].w, 300);
    EXPECT_FLOAT_EQ(r.slot[kSlotRight].w, 250);
    EXPECT_FLOAT_EQ(r.slot[kSlotCenter].x, 300);
    EXPECT_FLOAT_EQ(r.slot[kSlotCenter].w, 730);
    // Only the left one given: the right column is still 0.27 of the rest.
    r = computeDockRects(0, 0, 1280, 800, 300);
    EXPECT_FLOAT_EQ(r.slot[kSlotRight].w, 264);
}
