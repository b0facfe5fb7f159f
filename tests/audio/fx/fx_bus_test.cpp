#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx.h"

using namespace qd;

namespace {

std::vector<float> sine(size_t n, float amp = 0.5f, double hz = 220.0) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = amp * float(std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    return v;
}

std::vector<float> run(FxBus& bus, std::vector<float> in) {
    for (float& x : in) bus.processFrame(x);
    return in;
}

FxBus busWith(std::vector<int> chain, TrackFX fx = {}) {
    fx.chain = std::move(chain);
    FxBus bus;
    bus.setFx(fx, 44100);
    return bus;
}

}  // namespace

TEST(Fx, FreshBusSizesEveryMemoryForTheRate) {
    FxBus bus = busWith({});
    const size_t combs[4] = {1309, 1636, 1812, 1927};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bus.combs[i].size(), combs[i]);
    EXPECT_EQ(bus.allpass[0].size(), 224u);
    EXPECT_EQ(bus.allpass[1].size(), 74u);
    EXPECT_EQ(bus.delayLine.size(), 11025u);
    EXPECT_EQ(bus.chorusLine.size(), size_t(std::floor(44100 * (0.005 + double(0.004f)))));
    EXPECT_EQ(bus.holdLen, 8u);
}

TEST(Fx, EmptyAndBypassedChainsAreTransparent) {
    const std::vector<float> in = sine(2000);
    FxBus empty = busWith({});
    EXPECT_EQ(run(empty, in), in);

    TrackFX fx;
    fx.bypass = true;
    FxBus bypassed = busWith({0, 1, 2, 3, 4, 5, 6}, fx);
    bypassed.delayLine[7] = 0.25f;
    bypassed.bassLp = 0.125f;
    const FxBus before = bypassed;
    EXPECT_EQ(run(bypassed, in), in);
    EXPECT_EQ(bypassed.delayLine, before.delayLine);
    EXPECT_EQ(bypassed.combs[2], before.combs[2]);
    EXPECT_EQ(bypassed.chorusLine, before.chorusLine);
    EXPECT_EQ(bypassed.delayPos, before.delayPos);
    EXPECT_EQ(bypassed.bassLp, 0.125f);
    EXPECT_EQ(bypassed.holdCount, before.holdCount);
}

TEST(Fx, DistortionMixZeroIsTransparentAndFullDriveSaturates) {
    TrackFX fx;
    fx.distMix = 0;
    FxBus dry = busWith({kFxDistortion}, fx);
    const std::vector<float> in = sine(500, 0.9f);
    EXPECT_EQ(run(dry, in), in);

    fx.distMix = 1;
    fx.distDrive = 10;
    FxBus wet = busWith({kFxDistortion}, fx);
    float x = 1.0f;
    wet.processFrame(x);
    EXPECT_NEAR(x, std::tanh(8.0), 1e-7);
    EXPECT_NEAR(x, 0.99999977, 1e-6);
}

TEST(Fx, LofiHoldsEightSamplesAndFloorsToSteps) {
    FxBus bus = busWith({kFxLofi});
    std::vector<float> in(24);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.1f + 0.01f * float(i);
    in[16] = -0.001f;
    const std::vector<float> out = run(bus, in);
    for (size_t i = 0; i < out.size(); ++i) {
        const float held = in[i / 8 * 8];
        EXPECT_FLOAT_EQ(out[i], std::floor(held * 256.0f) / 256.0f) << i;
    }
    EXPECT_FLOAT_EQ(out[16], -1.0f / 256.0f);
    EXPECT_FLOAT_EQ(out[0], 25.0f / 256.0f);
}

TEST(Fx, LofiCounterWrapsAtHoldSquared) {
    FxBus bus = busWith({kFxLofi});
    for (int i = 0; i < 63; ++i) {
        float x = 0;
        bus.processFrame(x);
    }
    EXPECT_EQ(bus.holdCount, 63u);
    float x = 0;
    bus.processFrame(x);
    EXPECT_EQ(bus.holdCount, 0u);
}

TEST(Fx, DelayRepeatsAnImpulseAfterItsPeriod) {
    struct Case {
        float time;
        size_t period;
    };
    for (const Case c : {Case{0.25f, 11025}, Case{0.1f, 4410}}) {
        TrackFX fx;
        fx.delayTime = c.time;
        fx.delayMix = 0.3f;
        FxBus bus = busWith({kFxDelay}, fx);
        std::vector<float> in(c.period + 10, 0.0f);
        in[0] = 1.0f;
        const std::vector<float> out = run(bus, in);
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        for (size_t i = 1; i < c.period; ++i) ASSERT_EQ(out[i], 0.0f) << c.time << " at " << i;
        EXPECT_FLOAT_EQ(out[c.period], 2 * 0.3f) << c.time;
    }
}

TEST(Fx, DelayPeriodOnlyGrowsOnALivingBus) {
    FxBus bus = busWith({kFxDelay});
    TrackFX fx;
    fx.chain = {kFxDelay};
    fx.delayTime = 0.1f;
    bus.setFx(fx, 44100);
    EXPECT_EQ(bus.delayLine.size(), 11025u);
    std::vector<float> in(11030, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = run(bus, in);
    EXPECT_EQ(out[4410], 0.0f);
    EXPECT_GT(out[11025], 0.5f);
}

TEST(Fx, GrowingDelayLineKeepsCellsAndWriteIndex) {
    TrackFX fx;
    fx.chain = {kFxDelay};
    fx.delayTime = 0.1f;
    FxBus bus;
    bus.setFx(fx, 44100);
    ASSERT_EQ(bus.delayLine.size(), 4410u);
    bus.delayPos = 12;
    bus.delayLine[12] = 0.375f;
    fx.delayMix = 0.45f;
    fx.delayTime = 0.12f;
    bus.setFx(fx, 44100);
    EXPECT_EQ(bus.delayLine.size(), 5291u);
    EXPECT_EQ(bus.delayPos, 12u);
    EXPECT_EQ(bus.delayLine[12], 0.375f);
    EXPECT_EQ(bus.fx.delayMix, 0.45f);
}

TEST(Fx, IndexPastTheEndWrapsToZero) {
    FxBus bus = busWith({kFxChorus});
    bus.chorusPos = bus.chorusLine.size() + 3;
    bus.combPos[1] = 99999;
    bus.ensure(44100);
    EXPECT_EQ(bus.chorusPos, 0u);
    EXPECT_EQ(bus.combPos[1], 0u);
}

TEST(Fx, ChainOrderChangesTheSound) {
    const std::vector<float> in = sine(4000, 0.8f);
    FxBus a = busWith({kFxSpeaker, kFxDistortion});
    FxBus b = busWith({kFxDistortion, kFxSpeaker});
    const std::vector<float> oa = run(a, in), ob = run(b, in);
    double diff = 0;
    for (size_t i = 0; i < in.size(); ++i) diff += std::fabs(oa[i] - ob[i]);
    EXPECT_GT(diff / double(in.size()), 1e-3);
}

TEST(Fx, BassAmpAtUnityBoostIsTransparent) {
    TrackFX fx;
    fx.bassBoost = 1.0f;
    FxBus bus = busWith({kFxBass}, fx);
    const std::vector<float> in = sine(3000, 0.7f, 60.0);
    EXPECT_EQ(run(bus, in), in);
}

TEST(Fx, BassAmpLiftsLowFrequencies) {
    FxBus bus = busWith({kFxBass});
    const std::vector<float> out = run(bus, sine(44100, 0.2f, 50.0));
    float peak = 0;
    for (size_t i = 22050; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_GT(peak, 0.3f);
}

TEST(Fx, UnknownIdsPlayAsReverb) {
    const std::vector<float> in = sine(5000);
    FxBus reverb = busWith({kFxReverb});
    FxBus unknown = busWith({42});
    const std::vector<float> out = run(reverb, in);
    EXPECT_EQ(out, run(unknown, in));
    EXPECT_NE(out, in);
}

TEST(Fx, EveryEffectStaysFiniteAndAudible) {
    const std::vector<float> in = sine(20000, 0.9f);
    for (int id = 0; id < kFxCount; ++id) {
        FxBus bus = busWith({id});
        const std::vector<float> out = run(bus, in);
        double energy = 0;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v)) << id;
            energy += double(v) * v;
        }
        EXPECT_GT(energy, 1.0) << id;
    }
}

TEST(Fx, SameSettingsComparesChainParametersAndBypass) {
    TrackFX fx;
    fx.chain = {kFxDelay, kFxDistortion};
    FxBus bus;
    bus.setFx(fx, 44100);
    EXPECT_TRUE(bus.sameSettings(fx));
    EXPECT_EQ(bus.settings(), fx);
    TrackFX other = fx;
    other.chorusMix = 0.5f;
    EXPECT_FALSE(bus.sameSettings(other));
    other = fx;
    other.bypass = true;
    EXPECT_FALSE(bus.sameSettings(other));
}

TEST(Fx, CopiedSettingsLeaveNothingForThePerFrameEnsureToAllocate) {
    FxBus bus = busWith({});
    TrackFX fx;
    fx.delayTime = 0.5f;
    fx.chorusDepth = 0.02f;
    bus.copySettings(fx);  // an empty chain: settings only, memories keep ringing
    EXPECT_EQ(bus.delayLine.size(), 22050u);
    const float* delay = bus.delayLine.data();
    const float* chorus = bus.chorusLine.data();
    bus.ensure(44100);
    EXPECT_EQ(bus.delayLine.data(), delay);
    EXPECT_EQ(bus.chorusLine.data(), chorus);
    EXPECT_EQ(bus.chorusLine.size(), size_t(std::floor(44100 * (0.005 + double(0.02f)))));
}
