// Clip gestures through the canvas: moves of a selection across lanes, trims of
// stretched and pitch-locked clips with their limits, fades, pattern-instance
// moves; one labelled step per drag, none for a click, and undo restores the
// exact earlier project text.
#include <gtest/gtest.h>

#include "support/drawn_text.h"
#include "ui/arrangement/canvas_rig.h"

using namespace qd;
using canvastest::CanvasRig;
using qdtest::ClipSpec;

namespace {

// Grab A at 1.4 s, which snaps to 1.5; release at 3.3 s for a travel of 1.8 s. A's new start is
// snapped, and the resulting 2.0 s shift is applied to the whole selection.
TEST(ClipGestures, MoveOfASelectionKeepsSpacingSnapsAndLandsOnTheTargetLane) {
    CanvasRig r;
    r.app.canvas.snapEnabled = true;
    r.app.canvas.gridUnit = 2;  // 0.5 s
    int s = qdtest::addSample(r.app, "s", 8);
    int a = qdtest::addClip(r.app, r.track(0), s, ClipSpec{1, 1, 0, 1});
    int b = qdtest::addClip(r.app, r.track(0), s, ClipSpec{3.2f, 1, 0, 1});
    int c = qdtest::addClip(r.app, r.track(1), s, ClipSpec{2, 1, 0, 1});
    r.app.selectedClips = {a, b, c};
    r.frames(1);
    std::string before = r.text();

    // Grab A at 1.4 s (1.5 snapped), release over lane 2 at 3.3 s: A goes to snapped(1 + 1.8) = 3.0.
    r.drag(r.at(1.4f, 0), r.at(3.3f, 2));
    EXPECT_EQ(r.lastLabel(), "Move clips");
    EXPECT_EQ(r.steps(), 1);
    EXPECT_EQ(r.app.statusText, "Moved clips");
    const Project& p = r.app.project;
    // B and C move by A's snapped shift and are not snapped themselves: B goes 3.2 + 2.0 = 5.2,
    // not the grid line at 5.0, and C goes 2 + 2 = 4.
    EXPECT_FLOAT_EQ(p.clipById(a)->start, 3.0f);
    EXPECT_FLOAT_EQ(p.clipById(b)->start, 5.2f);
    EXPECT_FLOAT_EQ(p.clipById(c)->start, 4.0f);
    // All three end on track 2, including C, which started one lane below A, so the selection does
    // not keep its lane offsets.
    for (int id : {a, b, c}) EXPECT_EQ(p.clipById(id)->trackId, r.track(2));
    const Track& t2 = p.tracks[2];
    EXPECT_EQ(t2.clipIds.size(), 3u);
    EXPECT_TRUE(p.tracks[0].clipIds.empty());
    EXPECT_TRUE(p.tracks[1].clipIds.empty());
    EXPECT_EQ(r.app.canvas.dragMode, DragMode::None);
    EXPECT_FALSE(r.app.canvas.ghostVisible);
    EXPECT_TRUE(r.app.canvas.dragStartClips.empty());

    r.app.undo();
    EXPECT_EQ(r.text(), before);
}

// The clip starts at 1.2 s, off the 0.5 s grid. Any commit with snapping on would move it and
// change the text, so zero steps proves that no commit happened.
TEST(ClipGestures, AClickWithoutMovementRecordsNothingEvenWhenSnapping) {
    CanvasRig r;
    r.app.canvas.snapEnabled = true;
    r.app.canvas.gridUnit = 2;
    int s = qdtest::addSample(r.app, "s", 8);
    qdtest::addClip(r.app, r.track(0), s, ClipSpec{1.2f, 2, 0, 2, false, false, 1, 0.3f, 0.3f});
    r.frames(1);
    std::string before = r.text();
    const float top = r.view().laneTop(0);
    const CanvasView v = r.view();
    const ImVec2 places[] = {
        r.at(2.2f, 0),                                  // body
        r.rel(v.timeToX(1.2f) + 2, top + 40),          // left trim edge
        r.rel(v.timeToX(1.5f), top + 8),               // fade-in point
    };
    // Each place gets a plain click and then a press with 2 px of travel. Both stay under the drag
    // threshold.
    for (ImVec2 p : places) {
        r.click(p);
        r.press(p);
        r.move(ImVec2(p.x + 2, p.y));  // under the drag threshold
        r.release();
    }
    EXPECT_EQ(r.steps(), 0);
    EXPECT_EQ(r.text(), before);
}

struct TrimCase {
    const char* what;
    ClipSpec clip;
    double sampleSec;
    bool left;       // which edge is dragged
    float to;        // pointer time at the release
    // These are the clip's start, length and source section in seconds, plus its playback rate,
    // checked to within 0.05.
    float start, length, srcStart, srcEnd, rate;  // afterwards
};

// Worked cases: a stretched 0..2 s clip trimmed on the left to 1 s keeps source 0..2 in 1 s, so
// its rate is 2. A locked clip at 2..4 s with source 1..3, dragged to 0 s, stops when srcStart
// reaches 0, at start 1 and length 3. A locked right edge dragged to 5 s is capped by the 3 s
// sample.
TEST(ClipGestures, TrimsKeepTheSourceInsideItsBounds) {
    const TrimCase cases[] = {
        {"left edge of a stretched clip keeps the section and speeds it up", ClipSpec{0, 2, 0, 2}, 4, true, 1,
         1, 1, 0, 2, 2},
        {"left edge of a locked clip moves the source start", ClipSpec{0, 2, 0, 2, false, true, 1}, 4, true, 1,
         1, 1, 1, 2, 1},
        {"left edge of a locked clip stops where the source begins", ClipSpec{2, 2, 1, 3, false, true, 1}, 4, true,
         0, 1, 3, 0, 3, 1},
        {"right edge of a locked clip stops at the end of the sample", ClipSpec{0, 2, 0, 2, false, true, 1}, 3,
         false, 5, 0, 3, 0, 3, 1},
        {"right edge of a stretched clip slows it down", ClipSpec{0, 2, 0, 2}, 4, false, 4, 0, 4, 0, 2, 0.5f},
    };
    for (const TrimCase& k : cases) {
        CanvasRig r;
        int s = qdtest::addSample(r.app, "s", k.sampleSec);
        int id = qdtest::addClip(r.app, r.track(0), s, k.clip);
        r.frames(1);
        std::string before = r.text();
        CanvasView v = r.view();
        float edgeX = v.timeToX(k.left ? k.clip.start : k.clip.start + k.clip.length);
        // The press lands 2 px inside the dragged edge and 38 px below the lane top, below the
        // fade band, so it hits the trim zone rather than a fade corner.
        ImVec2 from = r.rel(edgeX + (k.left ? 2.0f : -2.0f), v.laneTop(0) + 38);
        ImVec2 to = r.rel(v.timeToX(k.to), v.laneTop(0) + 38);  // a trim puts the edge at the pointer
        // The edge's tooltip says what the drag will do.
        const bool locked = r.app.project.clipById(id)->pitchLock;
        // The pointer hovers the edge without a press for two frames, and only then is the tooltip
        // window read.
        r.ui.mouseMove(from.x, from.y);
        r.frames(2);
        const std::string tip = qdtest::tooltipWindow();
        ASSERT_NE(tip, "") << k.what;
        const auto tipLines = qdtest::drawnLines(tip.c_str());
        ASSERT_FALSE(tipLines.empty()) << k.what;
        // rfind at position 0 is a starts-with test. A pitch-locked clip must offer a trim, and a
        // free clip must offer a stretch.
        EXPECT_EQ(tipLines[0].text.rfind(locked ? "Dragtotrim" : "Dragtostretch", 0), 0u) << k.what;
        r.drag(from, to);
        EXPECT_EQ(r.lastLabel(), "Resize clip") << k.what;
        EXPECT_EQ(r.app.statusText.rfind(locked ? "Trimmed clip" : "Stretched clip (speed x", 0), 0u) << k.what;
        const Clip* c = r.app.project.clipById(id);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->start, k.start, 0.05) << k.what;
        EXPECT_NEAR(c->length, k.length, 0.05) << k.what;
        EXPECT_NEAR(c->srcStart, k.srcStart, 0.05) << k.what;
        EXPECT_NEAR(c->srcEnd, k.srcEnd, 0.05) << k.what;
        EXPECT_NEAR(c->rate, k.rate, 0.05) << k.what;
        r.app.undo();
        EXPECT_EQ(r.text(), before) << k.what;
    }
}

// The clip is pitch-locked and runs 1..3 s. Its right edge is dragged far left, past its own
// start.
TEST(ClipGestures, ATrimNeverGoesBelowThreePixelsNorALockedClipBelowTwentyMilliseconds) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 4);
    int id = qdtest::addClip(r.app, r.track(0), s, ClipSpec{1, 2, 0, 2, false, true, 1});
    r.frames(1);
    CanvasView v = r.view();
    ImVec2 from = r.rel(v.timeToX(3) - 2, v.laneTop(0) + 38);
    r.press(from);
    r.move(r.rel(v.timeToX(0.2f), v.laneTop(0) + 38));
    // During the drag the preview length is already clamped to 3 px at the current zoom. At 52
    // px/s that is about 0.058 s.
    EXPECT_NEAR(r.app.canvas.ghostLength, 3.0f / r.app.canvas.zoom, 1e-5);  // the preview: three pixels
    r.release();
    EXPECT_NEAR(r.app.project.clipById(id)->length, 3.0f / 52.0f, 1e-4);
    // At 1024 px/s, three pixels come to about 0.003 s, so the 0.02 s floor for a locked clip now
    // applies. The scroll brings the clip into view.
    r.app.canvas.zoom = 1024;  // three pixels are now less than 0.02 s
    r.app.canvas.scrollX = 1000;
    r.frames(2);
    v = r.view();
    float end = r.app.project.clipById(id)->start + r.app.project.clipById(id)->length;
    // The release point lies left of the clip's start, so only the length floor limits the trim.
    r.drag(r.rel(v.timeToX(end) - 1, v.laneTop(0) + 38), r.rel(v.timeToX(0.5f) + 300, v.laneTop(0) + 38));
    EXPECT_GE(r.app.project.clipById(id)->length, 0.02f - 1e-6f);
}

TEST(ClipGestures, FadeDragsStopAtTheClipAndASmallDragRecordsNothing) {
    CanvasRig r;
    int s = qdtest::addSample(r.app, "s", 4);
    int id = qdtest::addClip(r.app, r.track(0), s, ClipSpec{1, 2, 0, 2});
    r.frames(1);
    CanvasView v = r.view();
    float top = v.laneTop(0);
    // The corner handle sits 8 px inside the left edge, in the top band of the lane.
    ImVec2 corner = r.rel(v.timeToX(1) + 8, top + 8);  // fade-in corner handle
    std::string before = r.text();

    r.drag(corner, ImVec2(corner.x + 2, corner.y));
    EXPECT_EQ(r.steps(), 0);

    // The fade-in is clamped to the clip's 2 s length even though the pointer overshoots by 0.5 s.
    r.drag(corner, r.rel(v.timeToX(3.5f), top + 8));  // beyond the other end: the whole length
    EXPECT_EQ(r.lastLabel(), "Fade clip");
    EXPECT_FLOAT_EQ(r.app.project.clipById(id)->fadeIn, 2.0f);
    EXPECT_EQ(r.app.statusText, "Fade set");

    // Fade-out corner dragged beyond the clip's end: none.
    r.drag(r.rel(v.timeToX(3) - 8, top + 8), r.rel(v.timeToX(3.6f), top + 8));
    EXPECT_EQ(r.app.project.clipById(id)->fadeOut, 0.0f);
    r.app.undo();

    // The fade-in point, now at the clip's end, dragged before its start: removed.
    r.app.project.clipById(id)->fadeIn = 1;
    r.frames(1);
    r.drag(r.rel(v.timeToX(2), top + 8), r.rel(v.timeToX(0.2f), top + 8));
    EXPECT_EQ(r.app.project.clipById(id)->fadeIn, 0.0f);
    EXPECT_EQ(r.app.statusText, "Fade removed");
    r.app.undo();
    EXPECT_FLOAT_EQ(r.app.project.clipById(id)->fadeIn, 1.0f);
    // After another direct edit, the final undo must still bring back exactly the text from before
    // the first fade drag.
    r.app.project.clipById(id)->fadeIn = 2;
    r.app.undo();
    EXPECT_EQ(r.text(), before);
}

TEST(ClipGestures, PatternInstanceMovesStopAtZeroAndAClickOpensIt) {
    CanvasRig r;
    int tr = addMidiTrack(r.app, "Synth");
    // The history is cleared so that adding the MIDI track is not counted among the steps.
    r.app.history.clear();
    int lane = trackIndexFromId(r.app, tr);
    r.app.project.midiClips.clear();  // the track's first instance is replaced by one at 1..3 s
    MidiPatternClip m;
    m.trackId = tr;
    m.start = 1;
    m.length = 2;
    int inst = r.app.project.addMidiClip(m);
    r.frames(1);
    std::string before = r.text();

    // The drag travels -2 s from an instance starting at 1 s. That would put its start at -1, so
    // it stops at 0.
    r.drag(r.at(1.5f, lane), r.at(-2.0f + 1.5f, lane));
    EXPECT_EQ(r.lastLabel(), "Move pattern");
    EXPECT_FLOAT_EQ(r.app.project.midiClipById(inst)->start, 0.0f);
    r.app.undo();
    EXPECT_EQ(r.text(), before);

    r.app.pianoRoll.open = false;
    // A click on an instance records no step. It opens the piano roll on that instance, selects
    // its track and moves the playhead to the instance's start.
    r.click(r.at(2, lane));
    EXPECT_EQ(r.steps(), 0);
    EXPECT_TRUE(r.app.pianoRoll.open);
    EXPECT_EQ(r.app.selectedPatternClip, inst);
    EXPECT_FLOAT_EQ(r.app.playhead, 1.0f);
    EXPECT_EQ(r.app.selectedMidiTrack, tr);
}

TEST(ClipGestures, CommitsAreTheStepsTheyAreNamedFor) {
    App app;
    app.addDefaultTracks();
    int s = qdtest::addSample(app, "s", 4);
    int id = qdtest::addClip(app, app.project.tracks[0].id, s, ClipSpec{1, 2, 0, 2, false, false, 1, 0.5f, 0.5f});
    // A resize whose clip vanished does nothing; one on a live clip limits its fades.
    app.canvas.dragStartClips = {*app.project.clipById(id)};
    app.canvas.dragClipId = id;
    app.canvas.dragMode = DragMode::ResizeRight;
    app.canvas.ghostLength = 0.3f;
    app.doChange("Resize clip", [&] { applyResizeCommit(app); });
    // The clip is not pitch-locked, so the new 0.3 s length stretches its 2 s source to a rate of
    // 2 / 0.3, about 6.67. Both 0.5 s fades are cut to the new length.
    EXPECT_FLOAT_EQ(app.project.clipById(id)->length, 0.3f);
    EXPECT_FLOAT_EQ(app.project.clipById(id)->fadeIn, 0.3f);
    EXPECT_FLOAT_EQ(app.project.clipById(id)->rate, 2.0f / 0.3f);
    app.project.removeClip(id);
    std::string text = app.buildProjectText({});
    // The clip named by dragClipId is gone. All three commits must leave the project text
    // unchanged, without going through doChange.
    applyResizeCommit(app);
    applyMoveCommit(app);
    applyFadeCommit(app);
    EXPECT_EQ(app.buildProjectText({}), text);
}

}  // namespace
