// Cutting clips: split under the pointer, cut all at a time, and the knife swipe.
#include <gtest/gtest.h>

#include "support/project_builders.h"

using qdtest::ClipSpec;

namespace {

// Every test in this fixture uses one audio track "A" and a 4 s pooled sample.
struct ClipCutCommands : ::testing::Test {
    qd::App app;
    int track = 0, sample = 0;
    void SetUp() override {
        track = app.project.addTrack("A");
        sample = qdtest::addSample(app, "src", 4.0);
    }
};

// One cut by sliceAllAt: where the source is divided for each kind of clip.
struct SliceCase {
    const char* name;
    ClipSpec clip;
    double t;
    // The expected source bounds and rates of the left and right pieces after the cut.
    float leftSrc0, leftSrc1, rightSrc0, rightSrc1, leftRate, rightRate;
};

// The cut point in the source is the timeline offset times the source seconds per timeline second.
// For "locked", 0.5 s of timeline at rate 0.5 gives 0.25, so 1..1.25 on the left and 1.25..2 on
// the right; for the reversed cases the left piece takes the top of the source range.
const SliceCase kSliceCases[] = {
    // Unlocked, forward: 0.5 s of timeline over 1 s of source (speed 2).
    {"unlocked", {0.75f, 0.5f, 0, 1}, 1.0, 0, 0.5f, 0.5f, 1, 2, 2},
    // Unlocked, reversed: the timeline start lies at srcEnd.
    {"reversed", {0.75f, 0.5f, 0, 1, true}, 1.0, 0.5f, 1, 0, 0.5f, 2, 2},
    // Locked at rate 0.5: the cut lies at L * rate; the rate is kept on both pieces.
    {"locked", {0, 2, 1, 2, false, true, 0.5f}, 0.5, 1, 1.25f, 1.25f, 2, 0.5f, 0.5f},
    // Locked and reversed.
    {"locked reversed", {0, 2, 1, 2, true, true, 0.5f}, 0.5, 1.75f, 2, 1, 1.75f, 0.5f, 0.5f},
};

TEST_F(ClipCutCommands, SliceAllAtDividesTheSourceAtTheCut) {
    for (const SliceCase& c : kSliceCases) {
        SCOPED_TRACE(c.name);
        qd::App a;
        int tr = a.project.addTrack("A");
        int sid = qdtest::addSample(a, "s", 4.0);
        // fadeCurve 2 is set so the loop can check that both pieces inherit it.
        ClipSpec layout = c.clip;
        layout.fadeCurve = 2;
        int id = qdtest::addClip(a, tr, sid, layout);
        sliceAllAt(a, c.t);
        ASSERT_EQ(a.project.clips.size(), 2u);
        const qd::Clip& left = *a.project.clipById(id);
        // The left piece keeps the original id, and the right piece is appended to the end of
        // project.clips.
        const qd::Clip& right = a.project.clips.back();
        EXPECT_NEAR(left.start, layout.start, 1e-6);
        EXPECT_NEAR(left.length, c.t - layout.start, 1e-6);
        EXPECT_NEAR(right.start, c.t, 1e-6);
        EXPECT_NEAR(right.length, layout.start + layout.length - c.t, 1e-6);
        EXPECT_NEAR(left.srcStart, c.leftSrc0, 1e-5);
        EXPECT_NEAR(left.srcEnd, c.leftSrc1, 1e-5);
        EXPECT_NEAR(right.srcStart, c.rightSrc0, 1e-5);
        EXPECT_NEAR(right.srcEnd, c.rightSrc1, 1e-5);
        EXPECT_NEAR(left.rate, c.leftRate, 1e-5);
        EXPECT_NEAR(right.rate, c.rightRate, 1e-5);
        for (const qd::Clip* p : {&left, &right}) {
            EXPECT_EQ(p->reversed, layout.reversed);
            EXPECT_EQ(p->pitchLock, layout.pitchLock);
            EXPECT_EQ(p->fadeCurve, 2);
            EXPECT_EQ(p->sampleId, sid);
        }
        // The right piece follows the left one in the track's clipIds, and it alone is selected
        // after the cut.
        EXPECT_EQ(a.project.trackById(tr)->clipIds, (std::vector<int>{id, right.id}));
        EXPECT_EQ(a.selectedClips, (std::set<int>{right.id}));
        EXPECT_EQ(a.history.entries.back().label, "Cut all");
    }
}

// The first cut at 1.0 leaves 0.75..1.0, a length of 0.25, with source 0.7..1.2. The second cut at
// 1.125 divides the right piece 1.0..1.25, so the last piece 1.125..1.25 runs from 0.2 up to 1.2 -
// 0.375 * 2 = 0.45.
TEST_F(ClipCutCommands, ReversedUnlockedClipCutTwiceKeepsSourcePositions) {
    // Section 0.2..1.2 over 0.5 s: K = 2 source seconds per timeline second.
    int id = qdtest::addClip(app, track, sample, {0.75f, 0.5f, 0.2f, 1.2f, true});
    sliceAllAt(app, 1.0);
    sliceAllAt(app, 1.125);
    auto clips = qdtest::clipsOn(app, track);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].id, id);
    EXPECT_NEAR(clips[0].length, 0.25f, 1e-6);
    EXPECT_NEAR(clips[0].srcStart, 1.2f - 0.25f * 2, 1e-5);  // srcEnd - 0.25 K
    EXPECT_NEAR(clips[2].start, 1.125f, 1e-6);
    EXPECT_NEAR(clips[2].length, 0.125f, 1e-6);
    EXPECT_NEAR(clips[2].srcEnd, 1.2f - 0.375f * 2, 1e-5);  // srcEnd - 0.375 K
    EXPECT_NEAR(clips[2].srcStart, 0.2f, 1e-6);
    for (const auto& c : clips) EXPECT_TRUE(c.reversed);
}

TEST_F(ClipCutCommands, SliceAllAtFadesAndWhichClipsQualify) {
    int a = qdtest::addClip(app, track, sample, {0, 2, 0, 2, false, false, 1, 0.5f, 0.3f});
    int edge = qdtest::addClip(app, track, sample, {1.0004f, 1, 0, 1});  // t within 0.0005 of its start
    int muted = app.project.addTrack("Muted");
    app.project.trackById(muted)->mute = true;
    qdtest::addClip(app, muted, sample, {0.5f, 1, 0, 1});
    int midi = app.project.addTrack("Midi");
    app.project.trackById(midi)->kind = qd::kTrackMidi;
    qdtest::addClip(app, midi, sample, {0.5f, 1, 0, 1});

    // The four clips become six: the first clip is cut, and so is the clip on the muted track. The
    // edge clip is skipped because 1.0 lies within 0.0005 of its start, and the clip on the MIDI
    // track is skipped as well. Only the two new right pieces are selected.
    sliceAllAt(app, 1.0);
    EXPECT_EQ(app.project.clips.size(), 6u);  // the first clip and the muted track's clip
    EXPECT_EQ(app.selectedClips.size(), 2u);
    EXPECT_EQ(qdtest::clipsOn(app, midi).size(), 1u);
    EXPECT_EQ(qdtest::clipsOn(app, muted).size(), 2u);
    EXPECT_NEAR(app.project.clipById(edge)->start, 1.0004f, 1e-6);
    // The fade-in stays on the left piece and the fade-out on the right; the cut edges get no
    // fade.
    const qd::Clip& left = *app.project.clipById(a);
    EXPECT_NEAR(left.fadeIn, 0.5f, 1e-6);
    EXPECT_EQ(left.fadeOut, 0.0f);
    const qd::Clip right = qdtest::clipsOn(app, track)[1];
    EXPECT_EQ(right.fadeIn, 0.0f);
    EXPECT_NEAR(right.fadeOut, 0.3f, 1e-6);
}

// Fades are limited to the piece lengths: a fade-in of 0.8 on the 0.25 s left piece becomes 0.25,
// and a fade-out of 0.9 on the 0.75 s right piece becomes 0.75.
TEST_F(ClipCutCommands, CutLimitsFadesToThePieces) {
    int id = qdtest::addClip(app, track, sample, {0, 1, 0, 1, false, false, 1, 0.8f, 0.9f});
    sliceAllAt(app, 0.25);
    EXPECT_NEAR(app.project.clipById(id)->fadeIn, 0.25f, 1e-6);
    EXPECT_NEAR(app.project.clips.back().fadeOut, 0.75f, 1e-6);
}

// splitAt acts only well inside the hovered clip (clip 1.0 .. 2.0).
struct SplitCase {
    float t;
    bool splits;
};
// Cuts 1 ms from either edge are refused while cuts 2.5 ms from an edge split, and 2.5 lies
// outside the clip; a refused split adds no history step.
const SplitCase kSplitCases[] = {{1.001f, false}, {1.0025f, true}, {1.5f, true},
                                 {1.9975f, true}, {1.999f, false}, {2.5f, false}};

TEST_F(ClipCutCommands, SplitAtNearTheEdges) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.t);
        qd::App a;
        int tr = a.project.addTrack("A");
        int id = qdtest::addClip(a, tr, qdtest::addSample(a, "s", 2), {1, 1, 0, 1});
        // splitAt is given no clip here, so it uses the hovered one.
        a.canvas.hoverClipId = id;
        splitAt(a, c.t);
        EXPECT_EQ(a.project.clips.size(), c.splits ? 2u : 1u);
        EXPECT_EQ(a.history.entries.size(), c.splits ? 1u : 0u);
        if (c.splits) {
            EXPECT_EQ(a.history.entries.back().label, "Split clip");
            EXPECT_EQ(a.selectedClips, (std::set<int>{a.project.clips.back().id}));
            EXPECT_NEAR(a.project.clips.back().start, c.t, 1e-6);
        }
    }
}

TEST_F(ClipCutCommands, SplitAtUsesTheGivenClipOverTheHoveredOne) {
    int hovered = qdtest::addClip(app, track, sample, {0, 1, 0, 1});
    int other = qdtest::addClip(app, track, sample, {2, 1, 0, 1});
    app.canvas.hoverClipId = hovered;
    // A clip id passed in takes priority over the hovered clip: "other" (2..3) is cut at 2.5 and
    // "hovered" is untouched. With no id and nothing hovered, the next call changes nothing and
    // the count stays 3.
    splitAt(app, 2.5f, other);
    EXPECT_NEAR(app.project.clipById(other)->length, 0.5f, 1e-6);
    EXPECT_NEAR(app.project.clipById(hovered)->length, 1.0f, 1e-6);
    app.canvas.hoverClipId = 0;
    splitAt(app, 0.5f);  // nothing hovered
    EXPECT_EQ(app.project.clips.size(), 3u);
}

TEST_F(ClipCutCommands, KnifeSwipeOverASectionWithFades) {
    // The clip is 0.5 s of timeline over 1 s of source, so every piece gets rate 2 even though the
    // spec gives 1. The outer fades 0.1 and 0.05 stay on the outer pieces, the swipe edges get
    // none, and fadeCurve 1 is copied to all three.
    int id = qdtest::addClip(app, track, sample, {2.0f, 0.5f, 0, 1, false, false, 1, 0.1f, 0.05f, 1});
    sliceRange(app, 2.375, 2.125);  // given in either order
    auto clips = qdtest::clipsOn(app, track);
    ASSERT_EQ(clips.size(), 3u);
    const float starts[] = {2.0f, 2.125f, 2.375f};
    const float src[][2] = {{0, 0.25f}, {0.25f, 0.75f}, {0.75f, 1}};
    const float fades[][2] = {{0.1f, 0}, {0, 0}, {0, 0.05f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(clips[size_t(i)].start, starts[i], 1e-6);
        EXPECT_NEAR(clips[size_t(i)].srcStart, src[i][0], 1e-5);
        EXPECT_NEAR(clips[size_t(i)].srcEnd, src[i][1], 1e-5);
        EXPECT_NEAR(clips[size_t(i)].fadeIn, fades[i][0], 1e-6);
        EXPECT_NEAR(clips[size_t(i)].fadeOut, fades[i][1], 1e-6);
        EXPECT_NEAR(clips[size_t(i)].rate, 2.0f, 1e-4);
        EXPECT_EQ(clips[size_t(i)].fadeCurve, 1);
    }
    EXPECT_EQ(clips[0].id, id);  // the first piece keeps the clip's id
    EXPECT_EQ(app.selectedClips.size(), 3u);
    EXPECT_EQ(app.statusText, "Knife cut the sample at both ends of the swipe");
    EXPECT_EQ(app.history.entries.back().label, "Knife swipe");
}

// Reversed, the source runs backwards along the timeline, so the first piece takes 0.75..1 and the
// last 0..0.25.
TEST_F(ClipCutCommands, KnifeSwipeOnAReversedClipTakesSectionsFromTheEnd) {
    qdtest::addClip(app, track, sample, {2.0f, 0.5f, 0, 1, true});
    sliceRange(app, 2.125, 2.375);
    auto clips = qdtest::clipsOn(app, track);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_NEAR(clips[0].srcStart, 0.75f, 1e-5);
    EXPECT_NEAR(clips[0].srcEnd, 1.0f, 1e-5);
    EXPECT_NEAR(clips[2].srcStart, 0.0f, 1e-5);
    EXPECT_NEAR(clips[2].srcEnd, 0.25f, 1e-5);
}

// The clip wholly inside the swipe is left whole even though it was selected; the crossing clip
// 1.8..2.8 is cut only at 2.0, leaving 0.2 s.
TEST_F(ClipCutCommands, KnifeSwipeWithOneEdgeInsideMakesTwoPieces) {
    int inside = qdtest::addClip(app, track, sample, {1.2f, 0.3f, 0, 0.3f});  // wholly inside the swipe
    int crossing = qdtest::addClip(app, track, sample, {1.8f, 1, 0, 1});
    app.selectedClips = {inside};
    sliceRange(app, 1.0, 2.0);
    EXPECT_EQ(app.project.clips.size(), 3u);
    EXPECT_NEAR(app.project.clipById(inside)->start, 1.2f, 1e-6);
    EXPECT_NEAR(app.project.clipById(inside)->length, 0.3f, 1e-6);
    EXPECT_NEAR(app.project.clipById(crossing)->length, 0.2f, 1e-6);
    // The first cut replaced the selection with the pieces.
    EXPECT_EQ(app.selectedClips, (std::set<int>{crossing, app.project.clips.back().id}));
}

// A 0.5 ms swipe records no step, while a swipe that encloses the clip records one step, cuts
// nothing and sets no status.
TEST_F(ClipCutCommands, KnifeSwipeThatCutsNothing) {
    qdtest::addClip(app, track, sample, {1.2f, 0.3f, 0, 0.3f});
    sliceRange(app, 1.0, 1.0005);  // too short: no step at all
    EXPECT_TRUE(app.history.entries.empty());
    sliceRange(app, 1.0, 2.0);  // the clip lies inside: a step, nothing cut, no toast
    EXPECT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.project.clips.size(), 1u);
    EXPECT_TRUE(app.statusText.empty());
}

}  // namespace
