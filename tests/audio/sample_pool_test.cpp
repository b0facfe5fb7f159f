// The sample's waveform pyramid and its small queries.
#include <gtest/gtest.h>

#include "model/project.h"

namespace {

qd::Sample sampleOf(size_t n) {
    qd::Sample s;
    s.rate = 44100;
    s.data.resize(n);
    for (size_t i = 0; i < n; ++i) s.data[i] = float(i % 1000) / 1000.0f - 0.5f;
    qd::Sample::buildMips(s);
    return s;
}

std::vector<size_t> shape(const qd::Sample& s) {
    std::vector<size_t> r;
    for (const auto& level : s.mips) r.push_back(level.size());
    return r;
}

}  // namespace

TEST(SamplePool, PyramidShapes) {
    struct Case {
        size_t n;
        std::vector<size_t> levels;
    } cases[] = {{0, {}},
                 {1, {1}},
                 {128, {1}},
                 {129, {2, 1}},
                 {300, {3, 2, 1}},
                 {size_t(1) << 20, {8192, 4096, 2048, 1024, 512, 256, 128}}};
    for (const Case& c : cases) EXPECT_EQ(shape(sampleOf(c.n)), c.levels) << c.n << " samples";
}

TEST(SamplePool, PyramidEntriesHoldTheirSpansExtremes) {
    qd::Sample s;
    s.data.assign(300, 0.0f);
    s.data[5] = -0.75f;     // block 0
    s.data[200] = 0.5f;     // block 1
    s.data[299] = -0.25f;   // block 2, the short last one
    s.data[256] = 0.125f;
    qd::Sample::buildMips(s);
    ASSERT_EQ(s.mips.size(), 3u);
    const auto& l0 = s.mips[0];
    EXPECT_EQ(l0[0].min, -0.75f);
    EXPECT_EQ(l0[0].max, 0.0f);
    EXPECT_EQ(l0[1].min, 0.0f);
    EXPECT_EQ(l0[1].max, 0.5f);
    EXPECT_EQ(l0[2].min, -0.25f);
    EXPECT_EQ(l0[2].max, 0.125f);
    // Level 1 pairs blocks 0 and 1; block 2 is carried up unpaired.
    EXPECT_EQ(s.mips[1][0].min, -0.75f);
    EXPECT_EQ(s.mips[1][0].max, 0.5f);
    EXPECT_EQ(s.mips[1][1].min, -0.25f);
    EXPECT_EQ(s.mips[1][1].max, 0.125f);
    EXPECT_EQ(s.mips[2][0].min, -0.75f);
    EXPECT_EQ(s.mips[2][0].max, 0.5f);

    qd::Sample one;
    one.data = {0.3f};
    qd::Sample::buildMips(one);
    ASSERT_EQ(shape(one), std::vector<size_t>{1});
    EXPECT_EQ(one.mips[0][0].min, 0.3f);
    EXPECT_EQ(one.mips[0][0].max, 0.3f);

    // Rebuilding replaces the old pyramid.
    one.data.clear();
    qd::Sample::buildMips(one);
    EXPECT_TRUE(one.mips.empty());
}

TEST(SamplePool, PickMipChoosesTheCoarsestLevelNotWiderThanAPixel) {
    const qd::Sample big = sampleOf(size_t(1) << 20);  // 7 levels
    struct Case {
        float spp;
        int level;
    } cases[] = {{100, 0}, {127.9f, 0}, {128, 0}, {255, 0}, {256, 1}, {511, 1},
                 {512, 2}, {8191, 5}, {8192, 6}, {1e9f, 6}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) EXPECT_EQ(big.pickMip(c.spp), c.level) << c.spp;
    const qd::Sample small = sampleOf(300);  // 3 levels
    EXPECT_EQ(small.pickMip(1e9f), 2);
    EXPECT_EQ(qd::Sample{}.pickMip(1e6f), 0);
}

TEST(SamplePool, DurationInSeconds) {
    qd::Sample s;
    s.rate = 44100;
    s.data.resize(88200);
    EXPECT_FLOAT_EQ(s.durationSec(), 2.0f);
    s.rate = 0;
    EXPECT_EQ(s.durationSec(), 0.0f);
    EXPECT_EQ(qd::Sample{}.durationSec(), 0.0f);
}
