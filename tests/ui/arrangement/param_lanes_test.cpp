// Automation rows of the arrangement: the geometry with expanded tracks, the
// header's arrow, adding and removing lanes, and the point gestures, each one
// undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/commands/lane_commands.h"
#include "doc/lane_edits.h"
#include "support/drawn_text.h"
#include "ui/arrangement/canvas_rig.h"

using namespace qd;
using canvastest::CanvasRig;

namespace {

// ---- geometry (pure) ------------------------------------------------------------------------

TEST(ParamLaneGeometry, ExpandedTracksPushTheOnesBelowDown) {
    CanvasView v;  // no scroll
    v.extra = {0, expandedExtra(2), 0, expandedExtra(0)};
    const float t1 = kRulerHeight + kLaneHeight;                // track 1's top
    const float t2 = t1 + kLaneHeight + 2 * kParamRowHeight + kParamFootHeight;
    const float t3 = t2 + kLaneHeight;
    struct Case {
        const char* what;
        float y;
        int track, row;
        float top;
    } cases[] = {
        {"track 0's lane", kRulerHeight + 10, 0, -1, kRulerHeight},
        {"track 1's lane", t1 + 40, 1, -1, t1},
        {"track 1's first automation row", t1 + kLaneHeight + 3, 1, 0, t1 + kLaneHeight},
        {"track 1's second automation row", t1 + kLaneHeight + kParamRowHeight + 30, 1, 1, t1 + kLaneHeight + kParamRowHeight},
        {"track 1's foot row", t1 + kLaneHeight + 2 * kParamRowHeight + 5, 1, 2, t1 + kLaneHeight + 2 * kParamRowHeight},
        {"track 2's lane", t2 + 1, 2, -1, t2},
        {"track 3 (no lanes): its foot row", t3 + kLaneHeight + 4, 3, 0, t3 + kLaneHeight},
        {"below every track", t3 + kLaneHeight + kParamFootHeight + 2, 4, -1, t3 + kLaneHeight + kParamFootHeight},
    };
    for (const Case& c : cases) {
        const RowHit h = v.rowAt(c.y);
        EXPECT_EQ(h.track, c.track) << c.what;
        EXPECT_EQ(h.row, c.row) << c.what;
        EXPECT_FLOAT_EQ(h.top, c.top) << c.what;
        EXPECT_EQ(v.laneAt(c.y), c.track) << c.what;
    }
    EXPECT_FLOAT_EQ(v.laneTop(2), t2);
    EXPECT_FLOAT_EQ(v.laneTop(3), t3);
    EXPECT_FLOAT_EQ(v.contentHeight(4), t3 + kLaneHeight + kParamFootHeight - kRulerHeight);
    // Without expanded tracks the geometry is the uniform one.
    CanvasView u;
    u.scrollY = 30;
    for (float y : {0.0f, 26.0f, 60.0f, 300.0f}) EXPECT_EQ(u.laneAt(y), int((y - kRulerHeight + 30) / kLaneHeight));
    EXPECT_FLOAT_EQ(u.laneTop(3), 3 * kLaneHeight + kRulerHeight - 30);
    EXPECT_FLOAT_EQ(maxScrollY(u, 4, 200), maxScrollY(4, 200));
}

// ---- the window ------------------------------------------------------------------------------

std::vector<qdtest::DrawnLine> canvasLines() {
    return qdtest::drawnLines(qdtest::findWindowName("ARRANGEMENT/ArrangeCanvas").c_str());
}

struct LaneRig : CanvasRig {
    // Screen point of track i's arrow in its header.
    ImVec2 arrow(int i) const { return rel(1 + 6, view().laneTop(i) + 13 + 6); }
    // Top of automation row `row` of track i, canvas-relative.
    float rowTop(int i, int row) const { return view().laneTop(i) + kLaneHeight + float(row) * kParamRowHeight; }
    // Screen point at time t and value fraction k (0 lowest, 1 highest) in row `row` of track i.
    ImVec2 rowPoint(int i, int row, float t, float k) const {
        return rel(view().timeToX(t), rowTop(i, row) + kParamRowHeight - 5 - k * (kParamRowHeight - 10));
    }
    const Track& tr(int i) const { return app.project.tracks[size_t(i)]; }
    const ParamLane& lane(int i, int k = 0) const { return tr(i).lanes[size_t(k)]; }
};

TEST(ParamLanes, ArrowShowsTheRowsAndPushesTheTracksBelow) {
    LaneRig r;
    const float before = r.view().laneTop(2);
    r.click(r.arrow(1));
    r.frames(1);
    EXPECT_TRUE(r.app.canvas.isExpanded(r.track(1)));
    EXPECT_EQ(r.steps(), 0);  // view state, no undo step
    EXPECT_FLOAT_EQ(r.view().laneTop(2), before + kParamFootHeight);
    // The foot row's "+" is drawn under track 1's header.
    bool plus = false;
    for (const qdtest::DrawnLine& l : canvasLines())
        if (l.text == "+Lane" && std::fabs(l.top - r.rel(0, r.rowTop(1, 0)).y) < 8) plus = true;
    EXPECT_TRUE(plus);
    r.click(r.arrow(1));
    EXPECT_FALSE(r.app.canvas.isExpanded(r.track(1)));
    EXPECT_FLOAT_EQ(r.view().laneTop(2), before);
}

TEST(ParamLanes, PlusMenuAddsALaneAndTheCrossRemovesIt) {
    LaneRig r;
    r.click(r.arrow(0));
    r.frames(1);
    r.click(r.rel(16 + 20, r.rowTop(0, 0) + 10));  // "+ Lane"
    r.frames(1);
    ASSERT_TRUE(ImGui::IsPopupOpen("AddLane", ImGuiPopupFlags_AnyPopupId));
    const std::vector<qdtest::DrawnLine> lines = qdtest::drawnLines(qdtest::openPopupWindow(0).c_str());
    const qdtest::DrawnLine* vol = qdtest::findLine(lines, "Volume");
    ASSERT_NE(vol, nullptr);
    r.click(ImVec2(vol->left + 10, vol->top + 6));
    ASSERT_EQ(r.tr(0).lanes.size(), 1u);
    EXPECT_EQ(r.lane(0).param, "track.volume");
    EXPECT_EQ(r.lastLabel(), "Add automation lane");
    EXPECT_EQ(r.steps(), 1);
    // The row's header names it; its cross removes the lane in one step.
    r.frames(1);
    r.click(r.rel(r.app.canvas.headerWidth - 20 + 6, r.rowTop(0, 0) + 3 + 6));
    EXPECT_TRUE(r.tr(0).lanes.empty());
    EXPECT_EQ(r.lastLabel(), "Remove automation lane");
    r.app.undo();
    EXPECT_EQ(r.tr(0).lanes.size(), 1u);
}

struct PointRig : LaneRig {
    PointRig() {
        addParamLane(app, track(1), "track.volume");
        toggleTrackLanes(app, track(1));
        frames(2);
    }
};

TEST(ParamLanes, ClickAddsAPointAtTheTimeAndValueUnderThePointer) {
    PointRig r;
    const int before = r.steps();
    r.click(r.rowPoint(1, 0, 2.0f, 0.5f));
    ASSERT_EQ(r.lane(1).points.size(), 1u);
    EXPECT_NEAR(r.lane(1).points[0].t, 2.0f, 0.03f);
    EXPECT_NEAR(r.lane(1).points[0].v, 0.8f, 0.07f);  // half of 0 .. 1.6
    EXPECT_EQ(r.steps(), before + 1);
    EXPECT_EQ(r.lastLabel(), "Add automation point");
    // With snapping on, the time lands on the grid; Alt places it freely.
    r.app.canvas.snapEnabled = true;
    r.click(r.rowPoint(1, 0, 4.03f, 1.0f));
    ASSERT_EQ(r.lane(1).points.size(), 2u);
    const float snapped = r.app.grid.snap(4.03f, r.app.canvas.zoom);
    EXPECT_FLOAT_EQ(r.lane(1).points[1].t, snapped);
    EXPECT_NEAR(r.lane(1).points[1].v, 1.6f, 0.01f);
    r.ui.mods(false, false, true);
    r.click(r.rowPoint(1, 0, 5.03f, 0.0f));
    r.ui.mods(false, false, false);
    ASSERT_EQ(r.lane(1).points.size(), 3u);
    EXPECT_NEAR(r.lane(1).points[2].t, 5.03f, 0.03f);
    EXPECT_FLOAT_EQ(r.lane(1).points[2].v, 0.0f);
    // No clip lane gesture started, nothing else changed.
    EXPECT_TRUE(r.app.selectedClips.empty());
    EXPECT_EQ(r.steps(), before + 3);
}

TEST(ParamLanes, DragMovesAPointInOneStepShowingItsValue) {
    PointRig r;
    addParamLanePoint(r.app, r.track(1), "track.volume", 1.0f, 0.4f);
    addParamLanePoint(r.app, r.track(1), "track.volume", 3.0f, 1.0f);
    r.frames(1);
    const int before = r.steps();
    const float k = 0.4f / 1.6f;
    r.press(r.rowPoint(1, 0, 1.0f, k));
    for (int i = 1; i <= 5; ++i) r.move(r.rowPoint(1, 0, 1.0f + 0.8f * float(i) / 5, k + (0.5f - k) * float(i) / 5));
    EXPECT_EQ(r.steps(), before);  // nothing recorded while held
    r.frames(1);                   // drawn with the last move's value
    // The reader gives a lone "." as a line of its own: compare without it.
    auto digits = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
        return qdtest::unspaced(s);
    };
    bool shown = false;
    for (const qdtest::DrawnLine& l : canvasLines())
        if (l.text == digits(laneValueText("track.volume", r.app.canvas.laneDrag.v))) shown = true;
    EXPECT_TRUE(shown) << "the dragged point's value is drawn beside it";
    r.release();
    ASSERT_EQ(r.lane(1).points.size(), 2u);
    EXPECT_NEAR(r.lane(1).points[0].t, 1.8f, 0.03f);
    EXPECT_NEAR(r.lane(1).points[0].v, 0.8f, 0.07f);
    EXPECT_EQ(r.steps(), before + 1);
    EXPECT_EQ(r.lastLabel(), "Move automation point");
    // Past its neighbour it takes its place in time order.
    r.drag(r.rowPoint(1, 0, 1.8f, 0.5f), r.rowPoint(1, 0, 4.0f, 0.5f));
    EXPECT_NEAR(r.lane(1).points[1].t, 4.0f, 0.03f);
    EXPECT_FLOAT_EQ(r.lane(1).points[0].t, 3.0f);
    EXPECT_EQ(r.steps(), before + 2);
    r.app.undo();
    EXPECT_NEAR(r.lane(1).points[0].t, 1.8f, 0.03f);
    // A click on a point without moving changes nothing.
    r.click(r.rowPoint(1, 0, 3.0f, 1.0f / 1.6f));
    EXPECT_EQ(r.steps(), before + 1);
}

TEST(ParamLanes, PointMenuSetsHoldAndDeletes) {
    PointRig r;
    addParamLanePoint(r.app, r.track(1), "track.volume", 1.0f, 0.4f);
    addParamLanePoint(r.app, r.track(1), "track.volume", 3.0f, 1.0f);
    r.frames(1);
    const int before = r.steps();
    r.click(r.rowPoint(1, 0, 1.0f, 0.25f), 1);
    ASSERT_TRUE(ImGui::IsPopupOpen("LanePointMenu", ImGuiPopupFlags_AnyPopupId));
    auto item = [&](const char* text) {
        for (const qdtest::DrawnLine& l : qdtest::drawnLines(qdtest::openPopupWindow(0).c_str()))
            if (l.text == qdtest::unspaced(text)) return ImVec2(l.left + 10, l.top + 6);
        ADD_FAILURE() << "no menu item " << text;
        return ImVec2(0, 0);
    };
    r.click(item("Hold until next point"));
    EXPECT_EQ(r.lane(1).points[0].curve, kCurveHold);
    EXPECT_EQ(r.lastLabel(), "Set automation curve");
    EXPECT_EQ(r.steps(), before + 1);
    // Held: the value stays until the next point.
    EXPECT_FLOAT_EQ(r.lane(1).valueAt(2.9f, 0), 0.4f);
    r.click(r.rowPoint(1, 0, 1.0f, 0.25f), 1);
    r.click(item("Delete point"));
    EXPECT_EQ(r.lane(1).points.size(), 1u);
    EXPECT_EQ(r.lastLabel(), "Delete automation point");
    // Middle-click deletes at once.
    r.click(r.rowPoint(1, 0, 3.0f, 1.0f / 1.6f), 2);
    EXPECT_TRUE(r.lane(1).points.empty());
    EXPECT_EQ(r.steps(), before + 3);
    r.app.undo();
    r.app.undo();
    EXPECT_EQ(r.lane(1).points.size(), 2u);
}

TEST(ParamLanes, ClipGesturesStillFindTheirLanesBelowExpandedRows) {
    PointRig r;
    qdtest::ClipSpec placed;
    placed.start = 1;
    placed.length = 2;
    const int sample = qdtest::addSample(r.app, "s", 2.0);
    const int clip = qdtest::addClip(r.app, r.track(2), sample, placed);
    ASSERT_GT(clip, 0);
    r.frames(1);
    const int before = r.steps();
    r.drag(r.at(1.5f, 2), r.at(2.5f, 2));
    EXPECT_EQ(r.steps(), before + 1);
    EXPECT_NEAR(r.app.project.clipById(clip)->start, 2.0f, 0.03f);
    EXPECT_EQ(r.app.project.clipById(clip)->trackId, r.track(2));
}

}  // namespace
