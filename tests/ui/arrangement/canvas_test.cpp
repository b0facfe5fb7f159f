// The arrangement canvas driven frame by frame: geometry and hit tests, wheel
// zoom and scroll clamps, the knife, the ruler (seek and loop editing), the
// band and the time range, presses on clips.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/arrangement/canvas_rig.h"

using namespace qd;
using canvastest::CanvasRig;
using qdtest::ClipSpec;

namespace {

// ---- hit tests (pure) ------------------------------------------------------------------------

TEST(CanvasGeometry, HitTestPicksFadeHandlesCornersAndTrimEdges) {
    Project p;
    int tr = p.addTrack("A");
    Clip narrow;  // 20 px wide at 52 px/s, from 1 s
    narrow.trackId = tr;
    narrow.start = 1;
    narrow.length = 20.0f / 52.0f;
    int narrowId = p.addClip(narrow);
    Clip wide;  // 4 s with a 1 s fade-in, from 3 s
    wide.trackId = tr;
    wide.start = 3;
    wide.length = 4;
    wide.fadeIn = 1;
    int wideId = p.addClip(wide);
    ClipIndex index;
    index.build(p);
    CanvasView v;  // 52 px/s, header 168, no scroll
    const Track& t = p.tracks[0];
    float top = v.laneTop(0);
    float nl = v.timeToX(1), wl = v.timeToX(3);

    struct Case {
        const char* what;
        float x, y;  // canvas-relative
        int clip, edge, fade;
    };
    const Case cases[] = {
        {"20 px clip, 3 px in, 10 px below its top: fade-in corner", nl + 3, top + 2 + 10, narrowId, 0, -1},
        {"20 px clip, 3 px in, 20 px below its top: left trim edge", nl + 3, top + 2 + 20, narrowId, -1, 0},
        {"wide clip at its fade-in point", v.timeToX(4) + 2, top + 10, wideId, 0, -1},
        {"wide clip 3 px inside its right edge, low: right trim edge", v.timeToX(7) - 3, top + 40, wideId, 1, 0},
        {"wide clip 3 px inside its left edge, in the fade band: trim zone, no corner", wl + 3, top + 10, wideId, -1, 0},
        {"wide clip 12 px inside its right edge, in the fade band: fade-out corner", v.timeToX(7) - 12, top + 10, wideId, 0, 1},
        {"wide clip body", v.timeToX(5.5f), top + 35, wideId, 0, 0},
        {"empty lane space", v.timeToX(2), top + 35, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LaneHit h = hitTestLane(v, index, t, top, c.x, c.y);
        EXPECT_EQ(h.clipId, c.clip) << c.what;
        EXPECT_EQ(h.edge, c.edge) << c.what;
        EXPECT_EQ(h.fade, c.fade) << c.what;
    }
}

TEST(CanvasGeometry, ClipIndexFindsClipsAndFallsBackForHugeIds) {
    Project p;
    int tr = p.addTrack("A");
    Clip c;
    c.trackId = tr;
    int id = p.addClip(c);
    ClipIndex index;
    index.build(p);
    ASSERT_NE(index.get(id), nullptr);
    EXPECT_EQ(index.get(id)->id, id);
    EXPECT_EQ(index.get(id + 1000), nullptr);
    p.clips[0].id = 1 << 28;  // a file gave a huge id
    p.nextId = (1 << 28) + 1;
    index.build(p);
    ASSERT_NE(index.get(1 << 28), nullptr);
}

// ---- wheel, scroll ----------------------------------------------------------------------------------

TEST(Canvas, WheelOverTheRulerZoomsAboutThePointerWithinItsBounds) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "long", 60);
    qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 60, 0, 60});
    r.frames(1);
    ImVec2 p = r.ruler(10);
    r.wheel(p, 1);
    EXPECT_NEAR(r.app.canvas.zoom, 61.36f, 0.01f);
    EXPECT_NEAR(r.view().xToTime(p.x - r.rect().origin.x), 10.0f, 0.001f);
    for (int i = 0; i < 60; ++i) r.wheel(p, 1);
    EXPECT_FLOAT_EQ(r.app.canvas.zoom, kZoomMax);
    for (int i = 0; i < 80; ++i) r.wheel(p, -1);
    EXPECT_FLOAT_EQ(r.app.canvas.zoom, kZoomMin);
    // Over the lanes without Ctrl the wheel scrolls instead.
    r.app.canvas.zoom = 52;
    r.wheel(r.at(1, 0), -1);
    EXPECT_FLOAT_EQ(r.app.canvas.zoom, 52);
}

TEST(Canvas, ScrollIsClampedOnAnEmptyProject) {
    CanvasRig r;
    r.app.project.tracks.clear();
    r.app.canvas.scrollX = 500;
    r.app.canvas.scrollY = 500;
    r.frames(1);
    EXPECT_FLOAT_EQ(r.app.canvas.scrollY, 20);
    EXPECT_FLOAT_EQ(r.app.canvas.scrollX, 40);
    r.app.canvas.scrollX = r.app.canvas.scrollY = -9;
    r.frames(1);
    EXPECT_FLOAT_EQ(r.app.canvas.scrollX, 0);
    EXPECT_FLOAT_EQ(r.app.canvas.scrollY, 0);
}

// The scrollbar's thumb follows a drag from where it was grabbed; a press on the
// track beside it centres it under the pointer; the release lets go.
TEST(Canvas, ScrollbarThumbDragAndTrackClick) {
    struct Case {
        const char* what;
        float grabAt;  // where the press lands: fraction of the thumb width, or > 1: beyond its right end (px)
        float moveBy;  // px the pointer then travels
    };
    const Case cases[] = {{"thumb middle", 0.5f, 120}, {"thumb left end", 0.1f, 60}, {"track right of it", 200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasRig r;
        int s = qdtest::addSample(r.app, "long", 90);
        qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 90, 0, 90});
        r.frames(1);
        const float visible = r.rect().size.x - r.app.canvas.headerWidth;
        const float overflow = scrollOverflowX(r.view(), r.app.project.lengthSec(), r.app.grid.bpm, r.rect().size.x);
        ASSERT_GT(overflow, 0);
        const ScrollThumb th = scrollThumb(r.view(), visible, overflow);
        const float y = r.rect().size.y - kScrollbarHeight * 0.5f;
        // Whole pixels: the pointer position is rounded down each frame.
        const float x = std::floor(c.grabAt <= 1 ? th.left + th.width * c.grabAt : th.left + th.width + c.grabAt);
        const float grab = c.grabAt <= 1 ? x - th.left : th.width * 0.5f;
        r.press(r.rel(x, y));
        r.move(r.rel(x + c.moveBy, y));
        const float expect = scrollForThumb(r.view(), th, x + c.moveBy - grab, overflow);
        EXPECT_NEAR(r.app.canvas.scrollX, expect, 0.01f);
        EXPECT_GT(r.app.canvas.scrollX, 0);
        r.release();
        r.move(r.rel(x + c.moveBy + 80, y));
        EXPECT_NEAR(r.app.canvas.scrollX, expect, 0.01f);  // let go: no longer follows
        EXPECT_EQ(r.steps(), 0);
    }
}

// The middle button pans both ways by the pointer's travel, wherever it is pressed.
TEST(Canvas, MiddleButtonPans) {
    CanvasRig r;
    qdtest::addTracks(r.app, 20);  // room to scroll down
    int s = qdtest::addSample(r.app, "long", 90);
    qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 90, 0, 90});
    r.app.canvas.scrollX = 100;
    r.app.canvas.scrollY = 50;
    r.frames(1);
    const std::string before = r.text();
    ImVec2 a = r.at(4, 1);
    r.press(a, 2);
    EXPECT_TRUE(r.app.canvas.panning);
    r.move(ImVec2(a.x - 30, a.y - 20));
    r.move(ImVec2(a.x - 70, a.y - 40));
    EXPECT_FLOAT_EQ(r.app.canvas.scrollX, 170);
    EXPECT_FLOAT_EQ(r.app.canvas.scrollY, 90);
    r.release(2);
    EXPECT_FALSE(r.app.canvas.panning);
    r.move(ImVec2(a.x - 200, a.y - 100));
    EXPECT_FLOAT_EQ(r.app.canvas.scrollX, 170);
    EXPECT_EQ(r.text(), before);
    EXPECT_EQ(r.steps(), 0);
}

// ---- knife ----------------------------------------------------------------------------------------------

struct KnifeCase {
    const char* what;
    float dx;  // px between press and release
    bool shift;
    const char* label;
    size_t clips;  // afterwards
};

TEST(Canvas, KnifeClickSwipeAndShiftClick) {
    const KnifeCase cases[] = {
        {"click", 0, false, "Cut all", 4},
        {"3 px of travel is still a click", 3, false, "Cut all", 4},
        {"4 px is a swipe: both clips cut at both edges", 4, false, "Knife swipe", 6},
        {"Shift+click cuts the hovered clip only", 0, true, "Split clip", 3},
    };
    for (const KnifeCase& k : cases) {
        CanvasRig r;
        int s = qdtest::addSample(r.app, "s", 8);
        qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 4, 0, 4});
        qdtest::addClip(r.app, r.track(1), s, ClipSpec{1, 2, 0, 2});
        r.app.canvas.activeTool = 1;
        r.frames(1);
        std::string before = r.text();
        ImVec2 a = r.at(2, 1);
        r.ui.mods(false, k.shift);
        r.press(a);
        r.move(ImVec2(a.x + k.dx, a.y));
        r.release();
        r.ui.mods(false, false);
        EXPECT_EQ(r.lastLabel(), k.label) << k.what;
        EXPECT_EQ(r.app.project.clips.size(), k.clips) << k.what;
        EXPECT_FALSE(r.app.canvas.knifeActive) << k.what;
        r.app.undo();
        EXPECT_EQ(r.text(), before) << k.what;
    }
}

// ---- ruler -------------------------------------------------------------------------------------------------

TEST(Canvas, RulerClickSeeksToTheSnappedTime) {
    CanvasRig r;
    r.app.canvas.snapEnabled = true;
    r.app.canvas.gridUnit = 2;  // beats: 0.5 s at 120 bpm
    r.app.startedClips[99] = 1.0;
    r.frames(1);
    r.click(r.ruler(3.3f));
    EXPECT_FLOAT_EQ(r.app.playhead, 3.5f);
    EXPECT_TRUE(r.app.startedClips.empty());
    EXPECT_EQ(r.steps(), 0);
}

TEST(Canvas, RulerLoopRegionByCtrlDragAndBoundDrags) {
    CanvasRig r;
    r.app.canvas.snapEnabled = true;
    r.app.canvas.gridUnit = 2;
    r.frames(1);
    r.ui.mods(true, false);
    r.click(r.ruler(2));  // Ctrl+click without drag: nothing
    EXPECT_EQ(r.steps(), 0);
    EXPECT_LT(r.app.project.loopStart, 0);

    std::string before = r.text();
    r.drag(r.ruler(1.1f), r.ruler(2.3f));  // Ctrl+drag: a snapped region
    r.ui.mods(false, false);
    EXPECT_EQ(r.lastLabel(), "Set loop region");
    EXPECT_FLOAT_EQ(r.app.project.loopStart, 1.0f);
    EXPECT_FLOAT_EQ(r.app.project.loopEnd, 2.5f);
    EXPECT_FALSE(r.app.canvas.loopDragActive);
    EXPECT_EQ(r.app.canvas.dragMode, DragMode::None);

    // Dragging the end bound left stops 0.03 s after the start: the region stays.
    r.app.canvas.snapEnabled = false;
    r.drag(r.ruler(2.5f), r.ruler(0.2f));
    EXPECT_NEAR(r.app.project.loopEnd, 1.03f, 1e-4);
    EXPECT_FLOAT_EQ(r.app.project.loopStart, 1.0f);

    // Moving the region by its middle keeps its length.
    r.app.project.loopEnd = 2;
    r.frames(1);
    r.drag(r.ruler(1.5f), r.ruler(3.5f));
    EXPECT_NEAR(r.app.project.loopStart, 3.0f, 1e-4);
    EXPECT_NEAR(r.app.project.loopEnd, 4.0f, 1e-4);

    r.app.undo();
    r.app.undo();
    r.app.undo();
    EXPECT_EQ(r.text(), before);
}

// ---- band and range ------------------------------------------------------------------------------------------

TEST(Canvas, BandSelectsClipsAndMakesARangeOnItsStartTrack) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 8);
    int a = qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 4, 0, 4});
    int b = qdtest::addClip(r.app, r.track(1), s, ClipSpec{1, 2, 0, 2});
    r.frames(1);

    // 2 px wide from the empty end of lane 1 up into lane 0: selects A, no range.
    ImVec2 from = r.at(3.5f, 1);
    r.drag(from, ImVec2(from.x + 2, r.at(3.5f, 0).y));
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{a}));
    EXPECT_FALSE(r.app.rangeActive);

    // Across both lanes: both selected, the range on lane 1's track.
    r.drag(r.at(3.5f, 1), r.at(0.5f, 0));
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{a, b}));
    ASSERT_TRUE(r.app.rangeActive);
    EXPECT_EQ(r.app.rangeTrackId, r.track(1));
    EXPECT_NEAR(r.app.rangeStart, 0.5f, 1e-3);
    EXPECT_NEAR(r.app.rangeEnd, 3.5f, 1e-3);
    EXPECT_EQ(r.app.canvas.dragMode, DragMode::None);
    EXPECT_EQ(r.steps(), 0);

    // The next press in the lanes clears the range.
    r.click(r.at(6, 2));
    EXPECT_FALSE(r.app.rangeActive);
    EXPECT_TRUE(r.app.selectedClips.empty());
}

TEST(Canvas, PressOnClipsSelects) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 8);
    int a = qdtest::addClip(r.app, r.track(0), s, ClipSpec{0, 1, 0, 1});
    int b = qdtest::addClip(r.app, r.track(0), s, ClipSpec{2, 1, 0, 1});
    int c = qdtest::addClip(r.app, r.track(1), s, ClipSpec{1, 1, 0, 1});
    int d = qdtest::addClip(r.app, r.track(2), s, ClipSpec{1, 1, 0, 1});
    r.app.selectedClips = {a, b, c};
    r.frames(1);
    std::string before = r.text();

    r.press(r.at(2.5f, 0));  // a selected clip: all three stay and move together
    EXPECT_EQ(r.app.canvas.dragMode, DragMode::Move);
    EXPECT_EQ(r.app.canvas.dragStartClips.size(), 3u);
    r.release();
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{a, b, c}));
    EXPECT_EQ(r.steps(), 0);  // a click changes nothing
    EXPECT_EQ(r.text(), before);

    r.click(r.at(1.5f, 2));  // an unselected clip: only it
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{d}));
    r.ui.mods(true, false);
    r.click(r.at(0.5f, 0));  // Ctrl adds
    r.ui.mods(false, false);
    EXPECT_EQ(r.app.selectedClips, (std::set<int>{a, d}));
}

TEST(Canvas, HoverFollowsThePointerInTheLaneUnderIt) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 8);
    int a = qdtest::addClip(r.app, r.track(1), s, ClipSpec{1, 20.0f / 52.0f, 0, 20.0f / 52.0f});
    r.frames(1);
    r.move(r.rel(r.view().timeToX(1) + 3, r.view().laneTop(1) + 2 + 10));
    EXPECT_EQ(r.app.canvas.hoverClipId, a);
    EXPECT_EQ(r.app.canvas.hoverFade, -1);
    EXPECT_EQ(r.app.canvas.hoverTrack, 1);
    r.move(r.rel(r.view().timeToX(1) + 3, r.view().laneTop(1) + 2 + 20));
    EXPECT_EQ(r.app.canvas.hoverFade, 0);
    EXPECT_EQ(r.app.canvas.hoverEdge, -1);
    r.move(r.at(1.1f, 0));  // the lane above holds nothing
    EXPECT_EQ(r.app.canvas.hoverClipId, 0);
    EXPECT_EQ(r.app.canvas.hoverTrack, 0);
}

TEST(Canvas, RightClickOpensTheContextMenuWithItsPlace) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 8);
    int a = qdtest::addClip(r.app, r.track(2), s, ClipSpec{1, 2, 0, 2});
    r.frames(1);
    r.click(r.at(2, 2), 1);
    EXPECT_TRUE(r.app.canvas.ctxOpen);
    EXPECT_EQ(r.app.canvas.ctxTrack, 2);
    EXPECT_EQ(r.app.canvas.ctxClipId, a);
    EXPECT_NEAR(r.app.canvas.ctxTime, 2.0f, 1e-3);
}

TEST(Canvas, PoolDropPlacesTheSampleOnTheLane) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "kick", 1.5);
    r.app.canvas.snapEnabled = true;
    r.app.canvas.gridUnit = 2;
    r.frames(1);
    std::string before = r.text();
    r.app.canvas.poolDragActive = true;
    r.app.canvas.poolDragInHand = true;
    r.app.canvas.poolDragSampleId = s;
    r.ui.mouseDown();
    r.move(r.at(4.1f, 1));
    EXPECT_TRUE(r.app.canvas.ghostVisible);
    EXPECT_EQ(r.app.canvas.ghostTrack, 1);
    EXPECT_FLOAT_EQ(r.app.canvas.ghostStart, 4.0f);
    r.release();
    EXPECT_EQ(r.lastLabel(), "Add clip");
    ASSERT_EQ(r.app.project.clips.size(), 1u);
    EXPECT_EQ(r.app.project.clips[0].trackId, r.track(1));
    EXPECT_FLOAT_EQ(r.app.project.clips[0].start, 4.0f);
    EXPECT_FALSE(r.app.canvas.poolDragActive);
    EXPECT_FALSE(r.app.canvas.ghostVisible);
    r.app.undo();
    EXPECT_EQ(r.text(), before);
}

}  // namespace
