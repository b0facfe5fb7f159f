// The offline renderer: projects rendered to 32-bit float WAV files and decoded back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>

#include "audio/engine.h"
#include "audio/play_plan.h"
#include "export/mixdown_file.h"
#include "audio/sample_loader.h"
#include "support/wav.h"

namespace qd {
namespace {

struct RenderFixture : ::testing::Test {
    qdtest::TempDir dir;
    AudioEngine engine;
    Project project;
    MixdownOptions options;
    int trackId = 0;
    char msg[512] = {};

    void SetUp() override {
        options.format = 0;
        options.bitDepth = 2;  // float: values come back exactly
        trackId = project.addTrack("A");
    }
    int addSample(std::vector<float> data) {
        Sample s;
        s.rate = 44100;
        s.data = std::move(data);
        return project.addSample(s);
    }
    int addClip(int sampleId, float start, float length, float srcStart, float srcEnd) {
        Clip c;
        c.sampleId = sampleId;
        c.trackId = trackId;
        c.start = start;
        c.length = length;
        c.srcStart = srcStart;
        c.srcEnd = srcEnd;
        return project.addClip(c);
    }
    // The track plays the engine's SoundFont "GM" through one instance of `length` seconds.
    void playSoundFont(float length) {
        Track& t = project.tracks[0];
        t.kind = kTrackMidi;
        t.instrument = "GM";
        MidiPatternClip inst;
        inst.trackId = trackId;
        inst.length = length;
        project.addMidiClip(inst);
    }
    // Renders and decodes (the left channel); empty on failure (msg holds the reason).
    // These projects' tracks are mono and centred: without a wide effect the right
    // channel is the same.
    std::vector<float> render(const char* name = "out.wav", std::atomic<float>* progress = nullptr,
                              std::atomic<bool>* cancel = nullptr) {
        std::string path = dir.file(name);
        if (!renderMixdown(engine, project, path.c_str(), options, progress, cancel, msg, sizeof msg)) return {};
        Sample s;
        char err[256];
        if (!loadAudioFile(path.c_str(), s, err, sizeof err)) return {};
        EXPECT_TRUE(s.stereo());
        bool wide = false;
        for (const Track& t : project.tracks) wide = wide || fxChainIsWide(t.fx);
        if (!wide) EXPECT_TRUE(s.right == s.data);
        return s.data;
    }
};

using RenderMixdown = RenderFixture;

std::vector<float> sine(double hz, double seconds, float amp) {
    return qdtest::sineFrames(hz, 44100, size_t(seconds * 44100), 1, amp);
}

float peakOf(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

int crossingsIn(const std::vector<float>& x, size_t from, size_t to) {
    return qdtest::crossings(std::vector<float>(x.begin() + long(from), x.begin() + long(to)));
}

TEST_F(RenderMixdown, SineKeepsPitchAndLevel) {
    addClip(addSample(sine(220, 2.0, 0.5f)), 0, 2, 0, 2);
    std::atomic<float> progress{0};
    std::vector<float> out = render("sine.wav", &progress);
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_EQ(out.size(), size_t(std::floor(2.05 * 44100)));
    EXPECT_NEAR(crossingsIn(out, 0, 44100), 220, 1);
    EXPECT_NEAR(peakOf(out, 0, 88200), 0.5f, 1e-3);
    EXPECT_EQ(peakOf(out, 88200, out.size()), 0.0f);
    EXPECT_EQ(progress.load(), 1.0f);
}

TEST_F(RenderMixdown, StretchedClipHalvesThePitch) {
    addClip(addSample(sine(220, 2.0, 0.5f)), 0, 4, 0, 2);
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_NEAR(crossingsIn(out, 0, 44100), 110, 1);
    EXPECT_NEAR(crossingsIn(out, 44100 * 3, 44100 * 4), 110, 1);
}

TEST_F(RenderMixdown, MutedOnlyTrackRendersSilenceOfFullLength) {
    addClip(addSample(sine(220, 2.0, 0.5f)), 0.5f, 2, 0, 2);
    project.tracks[0].mute = true;
    std::vector<float> out = render();
    ASSERT_EQ(out.size(), size_t(std::floor(2.55 * 44100))) << msg;
    EXPECT_EQ(peakOf(out, 0, out.size()), 0.0f);
}

TEST_F(RenderMixdown, GainsFadesAndPositionApply) {
    addClip(addSample(std::vector<float>(44100, 1.0f)), 0.5f, 1, 0, 1);
    Clip& c = project.clips[0];
    c.gain = 0.5f;
    c.fadeIn = 0.1f;
    c.fadeOut = 0.2f;
    c.fadeCurve = 1;
    project.tracks[0].gain = 0.5f;
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    const size_t at = 22050;  // the clip's start
    EXPECT_EQ(out[at - 1], 0.0f);
    EXPECT_NEAR(out[at + 2205], 0.25f * std::sin(float(M_PI) / 4), 1e-4);  // half-way through the fade-in
    EXPECT_NEAR(out[at + 22050], 0.25f, 1e-6);
    EXPECT_NEAR(out[at + 39690], 0.25f * std::sin(float(M_PI) / 4), 1e-3);  // 0.1 s before the end
}

TEST_F(RenderMixdown, EveryFrameOfALinearFadeHasItsGain) {
    // A clip of ones with linear fades: the gain rises over the first 0.1 s, holds at
    // exactly 1, then falls over the last 0.2 s; the frames on both sides of each
    // fade's edge too (the renderer skips the fade terms between the fades).
    addClip(addSample(std::vector<float>(44100, 1.0f)), 0, 1, 0, 1);
    Clip& c = project.clips[0];
    c.fadeIn = 0.1f;
    c.fadeOut = 0.2f;
    c.fadeCurve = 0;
    std::vector<float> out = render();
    ASSERT_GE(out.size(), 44100u) << msg;
    for (size_t i = 0; i < 44100; ++i) {
        const float t = float(double(i) / 44100.0);
        float want = 1.0f;
        if (t < 0.1f) want *= t / 0.1f;
        if (1.0f - t < 0.2f) want *= (1.0f - t) / 0.2f;
        ASSERT_NEAR(out[i], want, 1e-6f) << "frame " << i;
    }
    EXPECT_EQ(out[4410], 1.0f);
    EXPECT_LT(out[4409], 1.0f);
    EXPECT_EQ(out[35279], 1.0f);
    EXPECT_LT(out[35281], 1.0f);
}

TEST_F(RenderMixdown, ReversedClipPlaysItsSectionBackwards) {
    std::vector<float> ramp(44100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 44100.0f;
    addClip(addSample(ramp), 0, 0.5f, 0.25f, 0.75f);
    project.clips[0].reversed = true;
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_NEAR(out[1], 0.75f, 1e-4);
    EXPECT_NEAR(out[11025], 0.5f, 1e-4);
    EXPECT_NEAR(out[22049], 0.25f, 1e-4);
    EXPECT_GT(out[100], out[200]);
}

TEST_F(RenderMixdown, MidiOnlyProjectRendersMiddleC) {
    Track& t = project.tracks[0];
    t.kind = kTrackMidi;
    t.instrument = "Mellow";
    MidiPatternClip inst;
    inst.trackId = trackId;
    inst.length = 4;
    project.addMidiClip(inst);
    MidiNote n;
    n.pitch = 60;
    n.start = 0;
    n.length = 1.0f;
    n.velocity = 1.0f;
    project.addMidiNote(trackId, n);
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    const double hz = crossingsIn(out, 4410, 4410 + 30870) / 0.7;
    EXPECT_NEAR(hz, 261.6, 3.0);
    EXPECT_GT(peakOf(out, 0, 44100), 0.1f);
}

TEST_F(RenderMixdown, SoundFontNotesUseTheEnginesBank) {
    playSoundFont(4);
    MidiNote n;
    n.length = 0.5f;
    project.addMidiNote(trackId, n);
    std::vector<float> silent = render("nobank.wav");
    ASSERT_FALSE(silent.empty()) << msg;
    EXPECT_EQ(peakOf(silent, 0, silent.size()), 0.0f);

    SoundFont bank;
    bank.samples = sine(440, 1.0, 0.5f);
    SfRegion r;
    r.end = uint32_t(bank.samples.size());
    r.rootKey = 69;
    bank.regions.push_back(r);
    engine.setSf2(&bank, "test");
    std::vector<float> out = render("bank.wav");
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_GT(peakOf(out, 0, 22050), 0.1f);
    EXPECT_NEAR(crossingsIn(out, 2205, 2205 + 17640) / 0.4, 261.6, 6.0);
}

TEST_F(RenderMixdown, SoundFontReleaseRingsPastTheSongsEnd) {
    // A note ending with its clip, released over 1 s (96 dB): the render covers the release.
    playSoundFont(1);
    MidiNote n;
    n.start = 0.5f;
    n.length = 0.5f;
    n.velocity = 1.0f;
    project.addMidiNote(trackId, n);
    SoundFont bank;
    bank.samples = sine(440, 1.0, 0.5f);
    SfRegion r;
    r.end = uint32_t(bank.samples.size());
    r.loopEnd = r.end;
    r.loopMode = 1;
    r.shape.sampleModes = 1;
    r.shape.volRelease = 0;  // 1 s
    bank.regions.push_back(r);
    engine.setSf2(&bank, "test");
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_GE(out.size(), size_t(2.0 * 44100));
    EXPECT_GT(peakOf(out, size_t(1.2 * 44100), size_t(1.3 * 44100)), 0.01f);  // 19 dB into the release
    EXPECT_LT(peakOf(out, size_t(1.9 * 44100), size_t(2.0 * 44100)), 1e-4f);  // and over by its end
}

TEST_F(RenderMixdown, DelayTailExtendsTheRender) {
    addClip(addSample(sine(220, 1.0, 0.5f)), 0, 1, 0, 1);
    TrackFX& fx = project.tracks[0].fx;
    fx.chain = {kFxDelay};
    fx.set("delay.time", 0.5f);
    fx.set("delay.feedback", 0.5f);
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    const double tail = double(0.5f) * (-9.210340371976182 / std::log(double(0.5f)));
    EXPECT_NEAR(tail, 6.64, 0.01);
    EXPECT_EQ(out.size(), size_t(std::floor((1.0 + 0.05 + tail) * 44100)));
    EXPECT_GT(peakOf(out, 44100 * 2, 44100 * 3), 0.01f);  // echoes after the dry sound
}

TEST_F(RenderMixdown, DelayTailFollowsTheDelayTimeThatPlays) {
    // A stored time of 2500 s plays as the longest delay, 1.5 s; so does its tail.
    addClip(addSample(sine(220, 1.0, 0.5f)), 0, 1, 0, 1);
    TrackFX& fx = project.tracks[0].fx;
    fx.chain = {kFxDelay};
    fx.set("delay.time", 2500.0f);
    fx.set("delay.feedback", 0.5f);
    std::vector<float> out = render();
    const double tail = 1.5 * (-9.210340371976182 / std::log(double(0.5f)));
    EXPECT_EQ(out.size(), size_t(std::floor((1.0 + 0.05 + tail) * 44100))) << msg;
}

TEST_F(RenderMixdown, RunawayValuesReachTheWriterFiniteAndWithinFullScale) {
    // A clip gain of 1e10 and a delay feedback of 1e30 overflow to infinity and NaN.
    addClip(addSample(sine(220, 1.0, 0.5f)), 0, 1, 0, 1);
    project.clips.back().gain = 1e10f;
    TrackFX& fx = project.tracks[0].fx;
    fx.chain = {kFxDelay};
    fx.set("delay.time", 0.1f);
    fx.set("delay.feedback", 1e30f);
    options.bitDepth = 2;  // 32-bit float keeps what the renderer hands over
    options.endSec = 2.0;
    std::vector<float> out = render();
    ASSERT_FALSE(out.empty()) << msg;
    EXPECT_GT(peakOf(out, 0, 4410), 0.5f);  // the clip itself is heard, clipped
    // The file's own floats: the loader would turn NaN into silence.
    std::ifstream f(dir.file("out.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    size_t bad = 0, n = 0;
    for (size_t i = data + 8; i + 4 <= bytes.size(); i += 4, ++n) {
        float v;
        std::memcpy(&v, bytes.data() + i, 4);
        bad += !std::isfinite(v) || std::fabs(v) > 1.0f;
    }
    EXPECT_EQ(n, 2 * out.size());  // two channels
    EXPECT_EQ(bad, 0u);
}

TEST_F(RenderMixdown, RangeFromOneSecondStartsWithTheClipsSecondHalf) {
    std::vector<float> ramp(88200);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 88200.0f;
    addClip(addSample(ramp), 0, 2, 0, 2);
    options.startSec = 1.0;
    std::vector<float> out = render();
    ASSERT_EQ(out.size(), size_t(std::floor((2.0 + 0.05 - 1.0) * 44100))) << msg;
    EXPECT_NEAR(out[0], 0.5f, 1e-4);
    EXPECT_NEAR(out[44099], 1.0f, 1e-4);
    options.endSec = 1.5;
    out = render("range.wav");
    EXPECT_EQ(out.size(), size_t(22050));
}

TEST_F(RenderMixdown, CancelBeforeTheFirstClipWritesNothing) {
    addClip(addSample(sine(220, 1.0, 0.5f)), 0, 1, 0, 1);
    std::atomic<bool> cancel{true};
    std::atomic<float> progress{0};
    EXPECT_TRUE(render("cancel.wav", &progress, &cancel).empty());
    EXPECT_STREQ(msg, "Cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir.file("cancel.wav")));
    EXPECT_EQ(progress.load(), 0.0f);
}

TEST_F(RenderMixdown, NothingToRender) {
    EXPECT_TRUE(render().empty());
    EXPECT_STREQ(msg, "Nothing to render (no clips or notes)");
}

TEST_F(RenderMixdown, EncoderFailureIsReported) {
    addClip(addSample(sine(220, 1.0, 0.5f)), 0, 1, 0, 1);
    options.format = 7;
    EXPECT_TRUE(render().empty());
    EXPECT_STREQ(msg, "Unknown mixdown format");
}

}  // namespace
}  // namespace qd

namespace qd {
namespace {

// The render lasts until every effect of the chain has rung out below -80 dB
// of the mix's peak: a reverb's tail too, effects in a row one after another,
// and never more than kMaxEffectsTailSec.
TEST_F(RenderMixdown, EffectTailsRingOutBelowMinus80Db) {
    struct Case {
        const char* name;
        std::vector<int> chain;
        float reverbSize, delayTime, feedback;
        double minTail, maxTail;  // seconds of tail expected
    } cases[] = {
        {"reverb at size 0.95", {kFxReverb}, 0.95f, 0, 0, 2.0, 4.0},
        {"reverb at size 0.1", {kFxReverb}, 0.1f, 0, 0, 2.0, 4.0},
        {"delay then reverb: both tails", {kFxDelay, kFxReverb}, 0.5f, 0.25f, 0.5f, 5.0, 7.0},
        {"a delay that never dies away: the cap", {kFxDelay}, 0.5f, 0.5f, 1.0f, 30.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = Project();
        trackId = project.addTrack("A");
        addClip(addSample(sine(440, 0.2, 0.5f)), 0, 0.2f, 0, 0.2f);
        TrackFX& fx = project.tracks[0].fx;
        fx.chain = c.chain;
        fx.set("reverb.size", c.reverbSize);
        fx.set("delay.time", c.delayTime);
        fx.set("delay.feedback", c.feedback);
        const double tail = planEffectsTail(project);
        EXPECT_GE(tail, c.minTail);
        EXPECT_LE(tail, c.maxTail);
        std::vector<float> out = render();
        ASSERT_FALSE(out.empty()) << msg;
        EXPECT_EQ(out.size(), size_t(std::floor((0.2 + 0.05 + tail) * 44100)));
        if (c.feedback >= 1) continue;
        // The last 50 ms lie more than 80 dB below the peak.
        const float peak = peakOf(out, 0, out.size());
        const float last = peakOf(out, out.size() - 2205, out.size());
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(last, peak * 1e-4f) << 20 * std::log10(last / peak) << " dB";
    }
}

}  // namespace
}  // namespace qd
