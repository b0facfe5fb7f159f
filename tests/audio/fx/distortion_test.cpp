// The distortion on a track bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

TEST(Fx, DistortionMixZeroIsTransparentAndFullDriveSaturates) {
    TrackFX fx;
    fx.set("dist.mix", 0);
    FxBus dry = busWith({kFxDistortion}, fx);
    const std::vector<float> in = sine(500, 0.9f);
    EXPECT_EQ(run(dry, in), in);

    fx.set("dist.mix", 1);
    fx.set("dist.drive", 10);
    FxBus wet = busWith({kFxDistortion}, fx);
    float x = 1.0f;
    wet.processFrame(x);
    EXPECT_NEAR(x, std::tanh(8.0), 1e-7);
    EXPECT_NEAR(x, 0.99999977, 1e-6);
}
