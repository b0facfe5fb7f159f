// The delay on a track bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

TEST(Fx, DelayRepeatsAnImpulseAfterItsPeriod) {
    struct Case {
        float time;
        size_t period;
    };
    for (const Case c : {Case{0.25f, 11025}, Case{0.1f, 4410}}) {
        TrackFX fx;
        fx.set("delay.time", c.time);
        fx.set("delay.mix", 0.3f);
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
    fx.set("delay.time", 0.1f);
    bus.setFx(fx, 44100);
    EXPECT_EQ(bus.unit<DelayFx>().line.cells.size(), 11025u);
    std::vector<float> in(11030, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = run(bus, in);
    EXPECT_EQ(out[4410], 0.0f);
    EXPECT_GT(out[11025], 0.5f);
}

TEST(Fx, GrowingDelayLineKeepsCellsAndWriteIndex) {
    TrackFX fx;
    fx.chain = {kFxDelay};
    fx.set("delay.time", 0.1f);
    FxBus bus;
    bus.setFx(fx, 44100);
    ASSERT_EQ(bus.unit<DelayFx>().line.cells.size(), 4410u);
    bus.unit<DelayFx>().line.pos = 12;
    bus.unit<DelayFx>().line.cells[12] = 0.375f;
    fx.set("delay.mix", 0.45f);
    fx.set("delay.time", 0.12f);
    bus.setFx(fx, 44100);
    EXPECT_EQ(bus.unit<DelayFx>().line.cells.size(), 5291u);
    EXPECT_EQ(bus.unit<DelayFx>().line.pos, 12u);
    EXPECT_EQ(bus.unit<DelayFx>().line.cells[12], 0.375f);
    EXPECT_EQ(bus.paramsOf<DelayFx>().mix, 0.45f);
}
