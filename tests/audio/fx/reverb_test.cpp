// The reverb on a track bus.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/fx/fx_test_util.h"

using namespace qd;
using namespace qdtest;

TEST(Fx, UnknownIdsPlayAsReverb) {
    const std::vector<float> in = sine(5000);
    FxBus reverb = busWith({kFxReverb});
    FxBus unknown = busWith({42});
    const std::vector<float> out = run(reverb, in);
    EXPECT_EQ(out, run(unknown, in));
    EXPECT_NE(out, in);
}
