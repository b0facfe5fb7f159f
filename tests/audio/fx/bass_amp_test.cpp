// The bass amp on a track bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

TEST(Fx, BassAmpAtUnityBoostIsTransparent) {
    TrackFX fx;
    fx.set("bass.boost", 1.0f);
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
