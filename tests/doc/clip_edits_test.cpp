// The clip edits of the document layer, run on a bare Project.
#include <gtest/gtest.h>

#include <set>

#include "doc/clip_edits.h"

using namespace qd;

namespace {

struct Layout {
    float start, length, srcStart, srcEnd;
    bool reversed = false, pitchLock = false;
    float rate = 1, fadeIn = 0, fadeOut = 0;
};

// A project with one audio track, one 4 s sample and one clip laid out as `l`.
struct OneClip {
    Project p;
    int track = 0, sample = 0, clip = 0;
    explicit OneClip(const Layout& l) {
        track = p.addTrack("A");
        Sample s;
        s.name = "s";
        s.rate = 8000;
        s.data.assign(4 * 8000, 0.0f);
        sample = p.addSample(std::move(s));
        clip = add(l);
    }
    int add(const Layout& l, int trackId = 0) {
        Clip c;
        c.trackId = trackId ? trackId : track;
        c.sampleId = sample;
        c.start = l.start;
        c.length = l.length;
        c.srcStart = l.srcStart;
        c.srcEnd = l.srcEnd;
        c.reversed = l.reversed;
        c.pitchLock = l.pitchLock;
        c.rate = l.pitchLock ? l.rate : (l.srcEnd - l.srcStart) / l.length;
        c.fadeIn = l.fadeIn;
        c.fadeOut = l.fadeOut;
        return p.addClip(c);
    }
};

TEST(ClipEdits, SourcePointAndSpeedFollowDirectionAndLock) {
    struct Case {
        const char* name;
        Layout l;
        double offset, point, speed;
    } cases[] = {
        {"forward", {0, 1, 0.5f, 2.5f}, 0.5, 1.0, 2.0},
        {"reversed", {0, 1, 0.5f, 2.5f, true}, 0.5, 2.0, 2.0},
        {"past the end is kept inside", {0, 1, 0.5f, 2.5f}, 5.0, 2.5, 2.0},
        {"locked uses the rate", {0, 4, 1, 2, false, true, 0.25f}, 0.25, 1.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneClip f(c.l);
        const Clip& clip = *f.p.clipById(f.clip);
        EXPECT_NEAR(sourcePoint(clip, c.offset), c.point, 1e-6);
        EXPECT_NEAR(sectionSpeed(clip), c.speed, 1e-6);
    }
}

TEST(ClipEdits, SplitDividesSourceFadesAndTrackOrder) {
    struct Case {
        const char* name;
        Layout l;
        double t;
        bool cut;
        float leftSrc0, leftSrc1, rightSrc0, rightSrc1, leftFadeIn, rightFadeOut;
    } cases[] = {
        {"forward", {1, 2, 0, 1, false, false, 1, 0.5f, 1.5f}, 2.0, true, 0, 0.5f, 0.5f, 1, 0.5f, 1},
        {"reversed", {1, 2, 0, 1, true, false, 1, 1.5f, 0.5f}, 2.5, true, 0.25f, 1, 0, 0.25f, 1.5f, 0.5f},
        {"locked", {0, 2, 1, 2, false, true, 0.5f}, 0.5, true, 1, 1.25f, 1.25f, 2, 0, 0},
        {"at the very start", {1, 2, 0, 1}, 1.0005, false, 0, 1, 0, 0, 0, 0},
        {"outside the clip", {1, 2, 0, 1}, 3.5, false, 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneClip f(c.l);
        const int piece = splitClip(f.p, f.clip, c.t);
        if (!c.cut) {
            EXPECT_EQ(piece, 0);
            EXPECT_EQ(f.p.clips.size(), 1u);
            continue;
        }
        ASSERT_NE(piece, 0);
        const Clip& left = *f.p.clipById(f.clip);
        const Clip& right = *f.p.clipById(piece);
        EXPECT_NEAR(left.length + right.length, c.l.length, 1e-5);
        EXPECT_NEAR(right.start, c.t, 1e-6);
        EXPECT_NEAR(left.srcStart, c.leftSrc0, 1e-5);
        EXPECT_NEAR(left.srcEnd, c.leftSrc1, 1e-5);
        EXPECT_NEAR(right.srcStart, c.rightSrc0, 1e-5);
        EXPECT_NEAR(right.srcEnd, c.rightSrc1, 1e-5);
        EXPECT_NEAR(left.fadeIn, c.leftFadeIn, 1e-6);
        EXPECT_EQ(left.fadeOut, 0.0f);
        EXPECT_EQ(right.fadeIn, 0.0f);
        EXPECT_NEAR(right.fadeOut, c.rightFadeOut, 1e-6);
        EXPECT_EQ(f.p.trackById(f.track)->clipIds, (std::vector<int>{f.clip, piece}));
    }
}

TEST(ClipEdits, CutAllAndKnifeReturnThePiecesTheyMade) {
    OneClip f({0, 2, 0, 2});
    const int second = f.add({3, 2, 0, 2});
    const int midiTrack = f.p.addTrack("M");
    f.p.trackById(midiTrack)->kind = kTrackMidi;

    Project p = f.p;
    std::vector<int> pieces = cutAllAt(p, 1.0);
    ASSERT_EQ(pieces.size(), 1u);  // only the first clip crosses 1 s
    EXPECT_NEAR(p.clipById(pieces[0])->start, 1.0, 1e-6);
    EXPECT_TRUE(cutAllAt(p, 2.5).empty());  // between the clips

    // The knife across both clips: 0..0.5 | 0.5..2 and 3..4 | 4..5.
    p = f.p;
    pieces = knifeCut(p, 4.0, 0.5);  // either order
    std::set<int> got(pieces.begin(), pieces.end());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got.count(f.clip) && got.count(second));
    EXPECT_EQ(p.clips.size(), 4u);
    float total = 0;
    for (const Clip& c : p.clips) total += c.length;
    EXPECT_NEAR(total, 4.0, 1e-5);
    EXPECT_NEAR(p.clipById(f.clip)->length, 0.5, 1e-6);
    EXPECT_NEAR(p.clipById(second)->start, 3.0, 1e-6);
    EXPECT_NEAR(p.clipById(second)->length, 1.0, 1e-6);

    // A swipe that ends inside no clip cuts nothing.
    p = f.p;
    EXPECT_TRUE(knifeCut(p, 2.2, 2.8).empty());
    EXPECT_EQ(p.clips.size(), 2u);
}

TEST(ClipEdits, FirstFreeAnchorSkipsPastOverlaps) {
    OneClip f({1, 1, 0, 1});
    f.add({2.5f, 1, 0, 1});
    struct Case {
        double t, g, h, anchor;
    } cases[] = {
        {0.0, 0, 0.5, 0.0},   // fits before the first clip
        {0.0, 0, 1.5, 3.5},   // too long for any gap: after the last clip
        {1.2, 0, 0.5, 2.0},   // pushed to the end of the first clip, fits the gap
        {2.0, -0.5, 0.5, 4.0},  // the block reaches back 0.5 s: past the first clip, then the second
    };
    for (const Case& c : cases)
        EXPECT_NEAR(firstFreeAnchor(f.p, f.track, c.t, c.g, c.h), c.anchor, 1e-9) << c.t << " " << c.g << " " << c.h;
    EXPECT_EQ(clipIndexMap(f.p).size(), 2u);
}

TEST(ClipEdits, MoveCommitShiftsAndChangesTrackOnlyToAudioLanes) {
    struct Case {
        const char* name;
        int lane;  // 0 the clip's own track, 1 another audio track, 2 a MIDI track, 5 none
        float delta;
        int expectTrack;  // index into tracks
    } cases[] = {
        {"same lane", 0, 0.5f, 0},
        {"audio lane", 1, -0.25f, 1},
        {"MIDI lane keeps the track", 2, 1, 0},
        {"no lane keeps the track", 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneClip f({1, 1, 0, 1});
        f.p.addTrack("B");
        f.p.trackById(f.p.addTrack("M"))->kind = kTrackMidi;
        const std::vector<Clip> atPress = {*f.p.clipById(f.clip)};
        f.p.clipById(f.clip)->start = 7;  // where a live preview might have left it
        commitClipMove(f.p, atPress, c.delta, c.lane);
        const Clip& moved = *f.p.clipById(f.clip);
        EXPECT_FLOAT_EQ(moved.start, 1 + c.delta);
        const Track& target = f.p.tracks[size_t(c.expectTrack)];
        EXPECT_EQ(moved.trackId, target.id);
        EXPECT_EQ(target.clipIds, std::vector<int>{f.clip});
    }
}

TEST(ClipEdits, TrimCommitMovesTheSectionAndTheOtherSelectedClips) {
    struct Case {
        const char* name;
        Layout l;
        bool left;
        float start, length;
        float wantStart, wantLength, wantSrc0, wantSrc1, wantRate, otherStart;
    } cases[] = {
        // Unlocked: the section stays, the rate follows the new length.
        {"right, unlocked", {1, 2, 0, 2, false, false, 1, 0.5f, 0.5f}, false, 1, 0.3f, 1, 0.3f, 0, 2, 2 / 0.3f, 5.0f - 1.7f},
        {"left, unlocked", {1, 2, 0, 2}, true, 1.5f, 1.5f, 1.5f, 1.5f, 0, 2, 2 / 1.5f, 5.5f},
        // Locked: the section's edge moves by the time moved times the rate.
        {"left, locked", {1, 2, 1, 2, false, true, 0.5f}, true, 1.5f, 1.5f, 1.5f, 1.5f, 1.25f, 2, 0.5f, 5.5f},
        {"right, locked, limited by the sample", {1, 2, 1, 2, false, true, 0.5f}, false, 1, 20, 1, 6, 1, 4, 0.5f, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneClip f(c.l);
        const int other = f.add({5, 1, 0, 1});
        const std::vector<Clip> atPress = {*f.p.clipById(f.clip), *f.p.clipById(other)};
        commitClipTrim(f.p, atPress, f.clip, c.left, c.start, c.length);
        const Clip& s = *f.p.clipById(f.clip);
        EXPECT_NEAR(s.start, c.wantStart, 1e-5);
        EXPECT_NEAR(s.length, c.wantLength, 1e-5);
        EXPECT_NEAR(s.srcStart, c.wantSrc0, 1e-5);
        EXPECT_NEAR(s.srcEnd, c.wantSrc1, 1e-5);
        EXPECT_NEAR(s.rate, c.wantRate, 1e-4);
        EXPECT_LE(s.fadeIn, s.length);
        EXPECT_LE(s.fadeOut, s.length);
        EXPECT_NEAR(f.p.clipById(other)->start, c.otherStart, 1e-5);
    }
}

TEST(ClipEdits, FadeCommitClampsToTheClipAndGoneClipsAreLeftAlone) {
    OneClip f({0, 2, 0, 2});
    struct Case {
        bool in;
        float length, wantIn, wantOut;
    } cases[] = {{true, 0.5f, 0.5f, 0}, {false, 9, 0.5f, 2}, {true, -1, 0, 2}, {false, 0, 0, 0}};
    for (const Case& c : cases) {
        const Clip* s = commitClipFade(f.p, f.clip, c.in, c.length);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->fadeIn, c.wantIn);
        EXPECT_FLOAT_EQ(s->fadeOut, c.wantOut);
    }
    Project before = f.p;
    f.p.removeClip(f.clip);
    EXPECT_EQ(commitClipFade(f.p, f.clip, true, 1), nullptr);
    commitClipTrim(f.p, {*before.clipById(f.clip)}, f.clip, true, 0.5f, 1.5f);
    commitClipMove(f.p, {*before.clipById(f.clip)}, 1, 0);
    EXPECT_TRUE(f.p.clips.empty());
}

}  // namespace
