// Time-stretch edits: lengths from ratios, fitting to bars, clips that follow
// the tempo, the tempo guessed from a loop's length, and the edits that keep
// the stretch when they cut or trim.
#include <gtest/gtest.h>

#include "doc/clip_edits.h"
#include "doc/clip_stretch.h"
#include "model/project_file.h"

namespace qd {
namespace {

Clip twoSecondClip() {
    Clip c;
    c.srcStart = 1.0f;
    c.srcEnd = 3.0f;
    c.length = 2.0f;
    return c;
}

TEST(ClipStretch, TheLengthFollowsTheStretchAndTheSpeed) {
    const struct {
        float rate, ratio, length;
    } cases[] = {{1, 1.5f, 3}, {1, 0.5f, 1}, {2, 2, 2}, {0.5f, 0.25f, 1}, {1, 100, 40}, {1, 0.001f, 0.1f}};
    for (const auto& k : cases) {
        Clip c = twoSecondClip();
        c.rate = k.rate;
        c.fadeOut = 1.5f;
        setClipStretch(c, k.ratio);
        EXPECT_FLOAT_EQ(c.length, k.length) << k.rate << " " << k.ratio;
        EXPECT_LE(c.fadeOut, c.length);
        EXPECT_FLOAT_EQ(c.srcStart, 1.0f);
        EXPECT_FLOAT_EQ(c.rate, k.rate);  // the pitch stays
        EXPECT_NEAR(stretchForLength(c, c.length), c.stretch, 1e-5);
    }
}

TEST(ClipStretch, FitToBarsAndNearestBars) {
    Project p;
    p.bpm = 120;  // 2 s bars
    Clip c = twoSecondClip();
    c.length = c.srcEnd = 5.3f;
    c.srcStart = 0;
    EXPECT_EQ(nearestBars(p, c), 3);
    fitClipToBars(p, c, 3);
    EXPECT_NEAR(c.length, 6.0f, 1e-5);
    EXPECT_NEAR(c.stretch, 6.0 / 5.3, 1e-5);
    c.length = 0.3f;
    EXPECT_EQ(nearestBars(p, c), 1);
}

TEST(ClipStretch, FollowingClipsKeepTheirBarsWhenTheTempoChanges) {
    Project p;
    p.bpm = 100;
    Sample s;
    s.bpm = 100;
    const int sid = p.addSample(s);
    Clip loop = twoSecondClip();
    loop.sampleId = sid;
    loop.start = 4.8f;  // bar 3 at 100 bpm
    loop.srcStart = 0;
    loop.srcEnd = loop.length = 2.4f;  // one bar
    setFollowTempo(p, loop, true);
    EXPECT_FLOAT_EQ(loop.stretch, 1.0f);
    const int a = p.addClip(loop);
    Clip still = loop;
    still.id = 0;
    still.followTempo = false;
    const int b = p.addClip(still);

    p.bpm = 120;
    retimeFollowingClips(p, 100);
    EXPECT_NEAR(p.clipById(a)->start, 4.0f, 1e-5);   // still bar 3
    EXPECT_NEAR(p.clipById(a)->length, 2.0f, 1e-5);  // still one bar
    EXPECT_NEAR(p.clipById(a)->stretch, 100.0 / 120.0, 1e-6);
    EXPECT_FLOAT_EQ(p.clipById(b)->start, 4.8f);  // a clip that does not follow stays
    EXPECT_FLOAT_EQ(p.clipById(b)->stretch, 1.0f);

    // Turned on at another song tempo, the clip plays at that tempo at once.
    Clip late = loop;
    late.followTempo = false;
    late.stretch = 1.0f;
    setFollowTempo(p, late, true);
    EXPECT_NEAR(late.length, 2.0f, 1e-5);
}

TEST(ClipStretch, TempoGuessedFromAWholeNumberOfBars) {
    const struct {
        double seconds, beats;
        float bpm;
    } cases[] = {
        {19.2, 4, 100},    // 8 bars at 100 (10 bars at 125 is nearer 120, but loops come in 1, 2, 4, 8 bars)
        {2.0, 4, 120},     // 1 bar at 120
        {8.0, 4, 120},     // 4 bars at 120 (2 at 60, 8 at 240: out of range)
        {2.4, 3, 150},     // 3/4: 1 bar at 75 or 2 at 150; 150 is nearer 120 by ratio
        {3.3333, 4, 144},  // 2 bars at 144 (within 0.05 bpm), nearer than 1 at 72
        {7.2, 4, 100},     // no 1, 2, 4... bars at a whole tempo: 3 bars at 100
        {1.0, 4, 0},       // a bar would be 240 bpm at least
        {2.5717, 4, 0},    // no whole tempo
    };
    for (const auto& k : cases) EXPECT_FLOAT_EQ(guessLoopTempo(k.seconds, k.beats), k.bpm) << k.seconds;
}

TEST(ClipStretch, CutsAndTrimsKeepTheStretch) {
    Project p;
    Sample s;
    s.rate = 100;
    s.data.resize(1000);  // 10 s
    const int sid = p.addSample(s);
    const int tid = p.addTrack("A");
    Clip c = twoSecondClip();
    c.sampleId = sid;
    c.trackId = tid;
    setClipStretch(c, 2.0f);  // 2 s of source over 4 s
    const int id = p.addClip(c);
    const int right = splitClip(p, id, 1.0);  // a quarter in: half a second of source
    ASSERT_NE(right, 0);
    EXPECT_NEAR(p.clipById(id)->srcEnd, 1.5f, 1e-5);
    EXPECT_NEAR(p.clipById(right)->srcStart, 1.5f, 1e-5);
    for (int k : {id, right}) {
        EXPECT_FLOAT_EQ(p.clipById(k)->stretch, 2.0f);
        EXPECT_NEAR(p.clipById(k)->rate, 1.0f, 1e-5);  // same pitch on both sides
    }
    // A locked clip trimmed at its right edge: its source follows at the stretched pace.
    Clip* l = p.clipById(right);
    l->pitchLock = true;
    const std::vector<Clip> atPress{*l};
    commitClipTrim(p, atPress, right, false, l->start, 2.0f);
    EXPECT_NEAR(p.clipById(right)->srcEnd - p.clipById(right)->srcStart, 1.0f, 1e-5);
    EXPECT_NEAR(p.clipById(right)->length, 2.0f, 1e-5);
}

}  // namespace
}  // namespace qd
