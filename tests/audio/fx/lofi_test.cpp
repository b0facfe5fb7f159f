// The lo-fi crusher on a track bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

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
    EXPECT_EQ(bus.unit<LofiFx>().holdCount, 63u);
    float x = 0;
    bus.processFrame(x);
    EXPECT_EQ(bus.unit<LofiFx>().holdCount, 0u);
}
