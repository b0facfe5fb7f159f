// Time-stretch that keeps the pitch, through the plan and the block renderer as
// the offline render plays it: lengths, pitch, and onsets on the tempo grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/block_render.h"
#include "audio/play_plan.h"
#include "audio/stretch.h"
#include "doc/clip_stretch.h"

namespace qd {
namespace {

constexpr int kRate = 44100;

std::vector<float> tone(double hz, double seconds) {
    std::vector<float> x(size_t(std::lround(seconds * kRate)));
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / kRate));
    return x;
}

// Eight bars of 4/4 at `bpm`: a 10 ms decaying 2 kHz burst on every beat.
std::vector<float> clickTrack(double bpm) {
    const double beat = 60.0 / bpm;
    std::vector<float> x(size_t(std::lround(32 * beat * kRate)));
    for (int b = 0; b < 32; ++b) {
        const size_t at = size_t(std::lround(b * beat * kRate));
        for (size_t i = 0; i < size_t(0.01 * kRate) && at + i < x.size(); ++i)
            x[at + i] = 0.8f * float(std::exp(-double(i) / (0.002 * kRate)) * std::sin(2 * M_PI * 2000.0 * double(i) / kRate));
    }
    return x;
}

struct OneClip {
    Project p;
    int clipId = 0;
    // A clip of the whole sample, or of its section [from, to) seconds.
    OneClip(std::vector<float> audio, float bpm = 120, float from = 0, float to = 0) {
        p.bpm = bpm;
        Sample s;
        s.rate = kRate;
        s.data = std::move(audio);
        const float dur = s.durationSec();
        const int sid = p.addSample(std::move(s));
        Clip c;
        c.sampleId = sid;
        c.trackId = p.addTrack("Loop");
        c.srcStart = from;
        c.srcEnd = to > 0 ? to : dur;
        c.length = c.srcEnd - c.srcStart;
        clipId = p.addClip(c);
    }
    Clip& clip() { return *p.clipById(clipId); }
};

// The project's one track rendered as the offline render plays it.
std::vector<float> render(const Project& p) {
    const PlayPlan plan = buildPlayPlan(p, SoundFontSet{}, kRate);
    EXPECT_EQ(plan.tracks.size(), 1u);
    std::vector<float> out(size_t(plan.songEnd)), right(out.size());
    if (plan.tracks.empty()) return out;
    TrackPlay play;
    seekTrack(play, plan.tracks[0], 0, false, kRate);
    for (long b0 = 0; b0 < plan.songEnd; b0 += 512)
        renderTrackFrames(play, plan.tracks[0], kRate, b0, std::min(plan.songEnd, b0 + 512), out.data() + b0,
                          right.data() + b0);
    return out;
}

// Frequency from the rising zero crossings in [a, b), interpolated between frames.
double frequency(const std::vector<float>& x, size_t a, size_t b) {
    double first = -1, last = -1;
    int n = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++n;
        }
    return n > 1 ? double(n - 1) * kRate / (last - first) : 0;
}

long firstLoud(const std::vector<float>& x, float level) {
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > level) return long(i);
    return -1;
}

long lastLoud(const std::vector<float>& x, float level) {
    for (long i = long(x.size()) - 1; i >= 0; --i)
        if (std::fabs(x[size_t(i)]) > level) return i;
    return -1;
}

// Frames where the level first rises above `level` after 100 ms below it.
std::vector<long> onsets(const std::vector<float>& x, float level) {
    std::vector<long> found;
    long quietSince = 0;
    for (long i = 0; i < long(x.size()); ++i) {
        if (std::fabs(x[size_t(i)]) <= level) continue;
        if (found.empty() || i - quietSince > long(0.1 * kRate)) found.push_back(i);
        quietSince = i;
    }
    return found;
}

// A second of a longer tone, as a clip cut from a recording is.
TEST(Stretch, ToneKeepsItsPitchAndTakesTheStretchedLength) {
    for (float ratio : {0.5f, 0.8f, 1.25f, 2.0f}) {
        SCOPED_TRACE(ratio);
        OneClip one(tone(440, 1.5), 120, 0.25f, 1.25f);
        setClipStretch(one.clip(), ratio);
        EXPECT_NEAR(one.clip().length, ratio, 1e-6);
        const Sample& s = one.p.samples[0];
        const StretchKey key = stretchKeyOf(s, one.clip());
        const StretchedAudio a = stretchFrames(s, key);
        EXPECT_NEAR(double(a.data.size()) / kRate, double(key.to - key.from) / kRate * ratio, 0.001);
        // Heard from the clip's first frame to its last, within 1 ms.
        const std::vector<float> out = render(one.p);
        EXPECT_LE(firstLoud(out, 0.05f), 44);
        EXPECT_NEAR(double(lastLoud(out, 0.05f) + 1) / kRate, ratio, 0.001);
        const double hz = frequency(out, size_t(0.1 * ratio * kRate), size_t(0.9 * ratio * kRate));
        EXPECT_NEAR(1200 * std::log2(hz / 440), 0, 5) << hz << " Hz";
        std::printf("stretch %.2f: heard for %.3f ms more than asked, pitch %+.2f cents\n", double(ratio),
                    (double(lastLoud(out, 0.05f) + 1) / kRate - ratio) * 1000, 1200 * std::log2(hz / 440));
    }
}

TEST(Stretch, PitchAndStretchCombine) {
    OneClip one(tone(440, 1.5), 120, 0.25f, 1.25f);
    Clip& c = one.clip();
    c.rate = 1.5f;  // a fifth up, then twice as long as that
    c.pitchLock = true;
    setClipStretch(c, 2.0f);
    EXPECT_NEAR(c.length, 2.0 / 1.5, 1e-6);
    const std::vector<float> out = render(one.p);
    EXPECT_NEAR(double(lastLoud(out, 0.05f) + 1) / kRate, 2.0 / 1.5, 0.001);
    EXPECT_NEAR(1200 * std::log2(frequency(out, 4410, 40000) / 660), 0, 5);
}

TEST(Stretch, StereoSamplesStretchBothChannels) {
    OneClip one(tone(440, 0.5));
    one.p.samples[0].right = tone(330, 0.5);
    setClipStretch(one.clip(), 1.5f);
    const Sample& s = one.p.samples[0];
    const StretchedAudio a = stretchFrames(s, stretchKeyOf(s, one.clip()));
    ASSERT_EQ(a.right.size(), a.data.size());
    EXPECT_NEAR(1200 * std::log2(frequency(a.data, 2000, 30000) / 440), 0, 5);
    EXPECT_NEAR(1200 * std::log2(frequency(a.right, 2000, 30000) / 330), 0, 5);
}

// Onsets of the render against the grid of `bpm` beats from 0: all 32 found,
// each within 5 ms.
void expectOnGrid(const std::vector<float>& out, double bpm) {
    const std::vector<long> on = onsets(out, 0.2f);
    ASSERT_EQ(on.size(), 32u);
    double worst = 0;
    for (size_t b = 0; b < on.size(); ++b) worst = std::max(worst, std::fabs(double(on[b]) / kRate - double(b) * 60.0 / bpm));
    EXPECT_LT(worst, 0.005) << "worst onset " << worst * 1000 << " ms off the grid";
    std::printf("%.0f bpm grid: worst onset %.3f ms off\n", bpm, worst * 1000);
}

TEST(Stretch, ClickTrackFittedToAFasterTempoLandsOnItsGrid) {
    OneClip one(clickTrack(100), 120);
    expectOnGrid(render(one.p), 100);  // as recorded
    fitClipToBars(one.p, one.clip(), 8);
    EXPECT_NEAR(one.clip().stretch, 100.0 / 120.0, 1e-5);
    expectOnGrid(render(one.p), 120);
}

TEST(Stretch, ATempoChangeKeepsAFollowingLoopOnTheNewGrid) {
    OneClip one(clickTrack(100), 100);
    one.p.samples[0].bpm = 100;
    setFollowTempo(one.p, one.clip(), true);
    EXPECT_FLOAT_EQ(one.clip().stretch, 1.0f);
    one.p.bpm = 120;
    retimeFollowingClips(one.p, 100);
    EXPECT_NEAR(one.clip().length, 16.0, 1e-4);  // still eight bars
    expectOnGrid(render(one.p), 120);
}

}  // namespace
}  // namespace qd
