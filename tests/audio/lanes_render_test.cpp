// Song lanes in the offline render: volume and pan frame by frame, held points
// stepping at their exact frame, effect parameters and synthesizer knobs moving
// on the lane grid.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/engine.h"
#include "support/wav.h"

namespace qd {
namespace {

constexpr int kRate = 44100;

struct LanesRender : ::testing::Test {
    AudioEngine engine;
    Project p;
    int track = 0;
    std::vector<float> right;  // the right channel of the last render

    void SetUp() override { track = p.addTrack("A"); }
    // A clip of `data` at 0 on the track.
    void addClipOf(std::vector<float> data) {
        Sample s;
        s.rate = kRate;
        s.data = std::move(data);
        const float len = float(s.data.size()) / kRate;
        const int sid = p.addSample(std::move(s));
        Clip c;
        c.sampleId = sid, c.trackId = track, c.length = len, c.srcEnd = len;
        p.addClip(c);
    }
    void lane(const char* param, std::vector<LanePoint> points) {
        p.trackById(track)->lanes.push_back(ParamLane{param, std::move(points)});
    }
    std::vector<float> render(const Project& q) {
        MixBuffer mix;
        char msg[256] = {};
        EXPECT_TRUE(engine.renderMix(q, MixdownOptions{}, mix, RenderControl{}, msg, sizeof msg)) << msg;
        right = mix.right;
        return mix.samples;
    }
    std::vector<float> render() { return render(p); }
};

double rmsDb(const std::vector<float>& v, size_t from, size_t n) {
    double sum = 0;
    for (size_t k = from; k < from + n; ++k) sum += double(v[k]) * v[k];
    return 10.0 * std::log10(sum / double(n) + 1e-30);
}

TEST_F(LanesRender, VolumeRampFollowedEveryTenthOfASecond) {
    const float amp = 0.5f;
    addClipOf(qdtest::sineFrames(1000, kRate, kRate * 3, 1, amp));
    p.trackById(track)->gain = 0.3f;  // the lane replaces the fader
    lane("track.volume", {{0.0f, 0.0f, kCurveLinear}, {2.0f, 1.0f, kCurveLinear}});
    const std::vector<float> out = render();
    ASSERT_GE(out.size(), size_t(kRate * 3));
    const size_t win = kRate / 10;
    int checked = 0;
    for (int w = 0; w < 28; ++w) {
        // A sine under a straight ramp g0..g1: mean square A^2/2 * (g0^2 + g0 g1 + g1^2) / 3.
        const double g0 = std::min(1.0, w * 0.05), g1 = std::min(1.0, (w + 1) * 0.05);
        const double want = 10.0 * std::log10(double(amp) * amp / 2.0 * (g0 * g0 + g0 * g1 + g1 * g1) / 3.0);
        if (want < -40.0) continue;
        EXPECT_NEAR(rmsDb(out, size_t(w) * win, win), want, 0.5) << "window " << w;
        ++checked;
    }
    EXPECT_GE(checked, 25);
}

TEST_F(LanesRender, HeldPointStepsAtItsExactFrame) {
    addClipOf(std::vector<float>(kRate * 2, 0.5f));
    lane("track.volume", {{0.0f, 0.2f, kCurveHold}, {1.0f, 0.8f, kCurveHold}, {1.5f, 0.4f, kCurveLinear}});
    const std::vector<float> out = render();
    const size_t step = size_t(frameAt(1.0, kRate)), ramp = size_t(frameAt(1.5, kRate));
    EXPECT_FLOAT_EQ(out[10], 0.1f);
    EXPECT_FLOAT_EQ(out[step - 1], 0.1f);
    EXPECT_FLOAT_EQ(out[step], 0.4f);
    EXPECT_FLOAT_EQ(out[ramp - 1], 0.4f);  // held until the next point
    EXPECT_FLOAT_EQ(out[ramp], 0.2f);
    EXPECT_FLOAT_EQ(out[ramp + 100], 0.2f);  // the last point's value goes on
}

TEST_F(LanesRender, PanLaneMovesTheLevelBetweenTheChannels) {
    addClipOf(std::vector<float>(kRate * 2, 0.5f));
    lane("track.pan", {{0.0f, -1.0f, kCurveLinear}, {2.0f, 1.0f, kCurveLinear}});
    const std::vector<float> left = render();
    const long span = frameAt(2.0, kRate);
    for (long k : {0L, 11025L, 22050L, 44099L, 44100L, 44101L, 66150L, 88199L}) {
        const float pan = float(-1.0 + 2.0 * double(k) / double(span));
        const PanGains g = panGains(pan);
        EXPECT_NEAR(left[size_t(k)], 0.5f * g.left, 1e-6) << k;
        EXPECT_NEAR(right[size_t(k)], 0.5f * g.right, 1e-6) << k;
    }
    EXPECT_NEAR(right[0], 0.0f, 1e-6);
    EXPECT_NEAR(left[88199], 0.5f / 44100, 1e-5);
}

TEST_F(LanesRender, EffectLaneTakesOverOnItsGridFrame) {
    addClipOf(qdtest::sineFrames(440, kRate, kRate * 2, 1, 0.4f));
    p.trackById(track)->fx.chain = {kFxDelay};
    p.trackById(track)->fx.set("delay.mix", 0.6f);  // the lane replaces it
    Project dry = p;
    dry.trackById(track)->fx.chain.clear();
    lane("delay.mix", {{0.0f, 0.0f, kCurveHold}, {1.0f, 0.9f, kCurveLinear}});
    const std::vector<float> want = render(dry);
    const std::vector<float> got = render();
    // The lane is read at the grid's frames: the first at or after the point takes it.
    const size_t at = size_t(laneGridStart(frameAt(1.0, kRate) + kLaneGrid - 1));
    ASSERT_GE(at, size_t(kRate));
    ASSERT_LT(at, size_t(kRate) + size_t(kLaneGrid));
    // Silent repeats until then: the dry sound, bit for bit.
    for (size_t k = 0; k < at; ++k) ASSERT_EQ(got[k], want[k]) << k;
    double moved = 0;
    for (size_t k = at; k < at + size_t(kLaneGrid); ++k) moved = std::max(moved, double(std::fabs(got[k] - want[k])));
    EXPECT_GT(moved, 0.01);
}

TEST_F(LanesRender, DelayTimeLaneMovesTheRepeats) {
    // A click at 0; the delay's first repeat comes one delay time later.
    std::vector<float> click(kRate * 2, 0.0f);
    click[0] = 1.0f;
    addClipOf(click);
    p.trackById(track)->fx.chain = {kFxDelay};
    p.trackById(track)->fx.set("delay.width", 0.0f);
    // The line is sized for the lane's longest time; the time of the moment plays.
    lane("delay.time", {{0.0f, 0.1f, kCurveHold}, {1.0f, 0.8f, kCurveLinear}});
    const std::vector<float> out = render();
    const size_t repeat = fxDelayLength(0.1f, kRate);
    EXPECT_GT(std::fabs(out[repeat]), 0.05f);
    for (size_t k = 1; k < repeat; ++k) ASSERT_EQ(out[k], 0.0f) << k;
}

TEST_F(LanesRender, SongCutoffLaneWinsOverThePatternKnob) {
    Track& t = *p.trackById(track);
    t.kind = kTrackMidi;
    t.instrument = "Class";
    t.synth = SynthParams{0.5f, 0.4f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) p.addMidiNote(track, MidiNote{0, 50 + 5 * k, 0.3f * float(k), 0.5f, 0.8f});
    p.addMidiClip(MidiPatternClip{0, track, 0.0f, 2.0f, 0});
    Project fixed = p;
    fixed.trackById(track)->synth.cutoff = 0.15f;
    t.automation.push_back(AutomationLane{0, {{0.0f, 0.9f}, {1.5f, 0.3f}}});
    const std::vector<float> moving = render();
    lane("synth.cutoff", {{0.0f, 0.15f, kCurveLinear}});
    const std::vector<float> got = render();
    const std::vector<float> want = render(fixed);
    ASSERT_EQ(got.size(), want.size());
    double worst = 0, apart = 0;
    for (size_t k = 0; k < got.size(); ++k) {
        worst = std::max(worst, double(std::fabs(got[k] - want[k])));
        apart = std::max(apart, double(std::fabs(moving[k] - want[k])));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(apart, 0.01);  // the pattern's lane alone sounds otherwise
}

TEST_F(LanesRender, LanesDoNotLengthenTheSong) {
    addClipOf(std::vector<float>(kRate, 0.25f));
    const size_t plain = render().size();
    lane("track.volume", {{0.0f, 1.0f, kCurveLinear}, {30.0f, 0.0f, kCurveLinear}});
    lane("track.pan", {{60.0f, 1.0f, kCurveLinear}});
    EXPECT_EQ(render().size(), plain);
}

TEST_F(LanesRender, WithoutLanesTheRenderIsUnchanged) {
    // A lane of a parameter this build does not know, or without points, plays nothing.
    addClipOf(qdtest::sineFrames(300, kRate, kRate, 1, 0.5f));
    p.trackById(track)->gain = 0.7f;
    p.trackById(track)->pan = 0.25f;
    p.trackById(track)->fx.chain = {kFxReverb, kFxChorus};
    const std::vector<float> want = render();
    const std::vector<float> wantRight = right;
    lane("future.knob", {{0.0f, 3.0f, kCurveLinear}});
    lane("track.volume", {});
    lane("synth.cutoff", {{0.0f, 0.0f, kCurveLinear}});  // an audio track has no synthesizer
    EXPECT_EQ(render(), want);
    EXPECT_EQ(right, wantRight);
}

}  // namespace
}  // namespace qd
