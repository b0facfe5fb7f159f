// The playback side's stretches: made on the worker, the same audio as the
// offline render's, the previous stretch played meanwhile, memory bounded.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/play_plan.h"
#include "audio/stretch_cache.h"

namespace qd {
namespace {

Sample noiseSample(int seconds, bool stereo) {
    Sample s;
    s.id = 7;
    s.rate = 44100;
    uint32_t x = 1;
    s.data.resize(size_t(seconds) * s.rate);
    for (float& v : s.data) v = float((x = x * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f;
    if (stereo) s.right.assign(s.data.rbegin(), s.data.rend());
    return s;
}

Clip clipOf(const Sample& s, float from, float to, float ratio, int id = 3) {
    Clip c;
    c.id = id;
    c.sampleId = s.id;
    c.srcStart = from;
    c.srcEnd = to;
    c.stretch = ratio;
    c.length = (to - from) * ratio;
    return c;
}

TEST(StretchCache, MakesOnTheWorkerWhatTheOfflineRenderMakes) {
    const Sample s = noiseSample(2, true);
    const Clip c = clipOf(s, 0.25f, 1.5f, 1.3f);
    StretchCache cache;
    const uint64_t g0 = cache.generation();
    EXPECT_EQ(cache.lookup(s, c), nullptr);  // not made yet, nothing earlier: the sample plays as it is
    cache.waitIdle();
    EXPECT_NE(cache.generation(), g0);
    const StretchedPtr a = cache.lookup(s, c);
    ASSERT_NE(a, nullptr);
    const StretchedAudio offline = stretchFrames(s, stretchKeyOf(s, c));
    EXPECT_EQ(a->key, offline.key);
    EXPECT_EQ(a->data, offline.data);
    EXPECT_EQ(a->right, offline.right);
    EXPECT_EQ(cache.lookup(s, c), a);  // made once
}

TEST(StretchCache, TheClipsPreviousStretchPlaysUntilTheNewOneIsMade) {
    const Sample s = noiseSample(1, false);
    StretchCache cache;
    Clip c = clipOf(s, 0, 1, 1.5f);
    cache.lookup(s, c);
    cache.waitIdle();
    const StretchedPtr before = cache.lookup(s, c);
    c.stretch = 2.0f;
    c.length = 2.0f;
    EXPECT_EQ(cache.lookup(s, c), before);
    // Mapped by its own ratio, the earlier stretch covers the clip's new length in its own frames.
    const Clip mapped = stretchedClip(c, *before);
    EXPECT_NEAR(mapped.srcEnd - mapped.srcStart, 1.5f, 1e-5);
    cache.waitIdle();
    const StretchedPtr after = cache.lookup(s, c);
    ASSERT_NE(after, nullptr);
    EXPECT_FLOAT_EQ(after->key.ratio, 2.0f);
}

TEST(StretchCache, KeepsNoMoreThanItsBudgetBeyondWhatPlansHold) {
    const Sample s = noiseSample(1, false);
    const size_t one = size_t(44100 * 1.5) * sizeof(float);
    StretchCache cache(one * 2 + one / 2);  // room for two
    StretchedPtr held;
    for (int k = 0; k < 5; ++k) {
        const Clip c = clipOf(s, 0, 1, 1.5f + 0.01f * float(k), 10 + k);
        cache.lookup(s, c);
        cache.waitIdle();
        if (k == 0) held = cache.lookup(s, c);  // a plan still plays the first
    }
    EXPECT_LE(cache.bytes(), held->bytes() + one * 2 + one / 2);
    EXPECT_GE(cache.bytes(), held->bytes() + one);
    EXPECT_EQ(cache.lookup(s, clipOf(s, 0, 1, 1.5f, 10)), held);
}

TEST(StretchCache, ThePlanPointsAStretchedClipAtTheStretchedAudio) {
    Project p;
    Sample s = noiseSample(1, false);
    s.id = 0;
    const int sid = p.addSample(s);
    Clip c = clipOf(*p.sampleById(sid), 0.5f, 1.0f, 2.0f, 0);
    c.trackId = p.addTrack("A");
    p.addClip(c);
    StretchCache cache;
    PlanOptions o;
    o.stretched = [&](const Sample& smp, const Clip& clip) { return cache.lookup(smp, clip); };
    const PlayPlan early = buildPlayPlan(p, SoundFontSet{}, 44100, o);
    ASSERT_EQ(early.tracks.size(), 1u);
    EXPECT_EQ(early.tracks[0].clips[0].data, p.samples[0].data.data());  // meanwhile: the sample
    cache.waitIdle();
    const PlayPlan plan = buildPlayPlan(p, SoundFontSet{}, 44100, o);
    ASSERT_EQ(plan.stretches.size(), 1u);
    const PlanClip& pc = plan.tracks[0].clips[0];
    EXPECT_EQ(pc.data, plan.stretches[0]->data.data());
    // The stretch starts kStretchMargin frames before the section: the section lies that far in, twice as long.
    const double origin = double(plan.stretches[0]->key.from) / 44100;
    EXPECT_EQ(plan.stretches[0]->key.from, 22050 - kStretchMargin);
    EXPECT_NEAR(pc.clip.srcStart, (0.5 - origin) * 2, 1e-5);
    EXPECT_NEAR(pc.clip.srcEnd - pc.clip.srcStart, 1.0f, 1e-5);
    EXPECT_EQ(pc.sinc, nullptr);  // at the recorded speed: whole samples
}

}  // namespace
}  // namespace qd
