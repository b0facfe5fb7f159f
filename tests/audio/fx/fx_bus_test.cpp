// The track bus: its memories, bypass, chain order and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

TEST(Fx, FreshBusSizesEveryMemoryForTheRate) {
    FxBus bus = busWith({});
    const size_t combs[4] = {1309, 1636, 1812, 1927};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bus.unit<ReverbFx>().combs[i].cells.size(), combs[i]);
    EXPECT_EQ(bus.unit<ReverbFx>().allpass[0].cells.size(), 224u);
    EXPECT_EQ(bus.unit<ReverbFx>().allpass[1].cells.size(), 74u);
    EXPECT_EQ(bus.unit<DelayFx>().line.cells.size(), 11025u);
    EXPECT_EQ(bus.unit<ChorusFx>().line.cells.size(), size_t(std::floor(44100 * (0.005 + double(0.004f)))));
    EXPECT_EQ(bus.unit<LofiFx>().holdLen, 8u);
}

TEST(Fx, EmptyAndBypassedChainsAreTransparent) {
    const std::vector<float> in = sine(2000);
    FxBus empty = busWith({});
    EXPECT_EQ(run(empty, in), in);

    TrackFX fx;
    fx.bypass = true;
    FxBus bypassed = busWith({0, 1, 2, 3, 4, 5, 6}, fx);
    bypassed.unit<DelayFx>().line.cells[7] = 0.25f;
    bypassed.unit<BassAmpFx>().lp = 0.125f;
    const FxBus before = bypassed;
    EXPECT_EQ(run(bypassed, in), in);
    EXPECT_EQ(bypassed.unit<DelayFx>().line.cells, before.unit<DelayFx>().line.cells);
    EXPECT_EQ(bypassed.unit<ReverbFx>().combs[2].cells, before.unit<ReverbFx>().combs[2].cells);
    EXPECT_EQ(bypassed.unit<ChorusFx>().line.cells, before.unit<ChorusFx>().line.cells);
    EXPECT_EQ(bypassed.unit<DelayFx>().line.pos, before.unit<DelayFx>().line.pos);
    EXPECT_EQ(bypassed.unit<BassAmpFx>().lp, 0.125f);
    EXPECT_EQ(bypassed.unit<LofiFx>().holdCount, before.unit<LofiFx>().holdCount);
}

TEST(Fx, IndexPastTheEndWrapsToZero) {
    FxBus bus = busWith({kFxChorus});
    bus.unit<ChorusFx>().line.pos = bus.unit<ChorusFx>().line.cells.size() + 3;
    bus.unit<ReverbFx>().combs[1].pos = 99999;
    bus.ensure(44100);
    EXPECT_EQ(bus.unit<ChorusFx>().line.pos, 0u);
    EXPECT_EQ(bus.unit<ReverbFx>().combs[1].pos, 0u);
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
    other.set("chorus.mix", 0.5f);
    EXPECT_FALSE(bus.sameSettings(other));
    other = fx;
    other.bypass = true;
    EXPECT_FALSE(bus.sameSettings(other));
}

TEST(Fx, CopiedSettingsLeaveNothingForThePerFrameEnsureToAllocate) {
    FxBus bus = busWith({});
    TrackFX fx;
    fx.set("delay.time", 0.5f);
    fx.set("chorus.depth", 0.02f);
    bus.copySettings(fx);  // an empty chain: settings only, memories keep ringing
    EXPECT_EQ(bus.unit<DelayFx>().line.cells.size(), 22050u);
    const float* delay = bus.unit<DelayFx>().line.cells.data();
    const float* chorus = bus.unit<ChorusFx>().line.cells.data();
    bus.ensure(44100);
    EXPECT_EQ(bus.unit<DelayFx>().line.cells.data(), delay);
    EXPECT_EQ(bus.unit<ChorusFx>().line.cells.data(), chorus);
    EXPECT_EQ(bus.unit<ChorusFx>().line.cells.size(), size_t(std::floor(44100 * (0.005 + double(0.02f)))));
}
