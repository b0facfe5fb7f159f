// Resampling to the pool rate, whole and streamed block by block.
#include "audio/pool_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST(PoolStream, ResamplerGivesThePoolLengthAlignedOnTheSource) {
    // floor(n * 44100 / rate) samples, the filter's delay taken out: a 1 kHz sine
    // comes out as the same sine sampled at 44100 Hz, away from the ends.
    for (unsigned rate : {8000u, 22050u, 44101u, 48000u, 96000u, 192000u}) {
        std::vector<float> x(rate, 0.0f);
        for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
        const std::vector<float> y = qd::resampleToPool(x, rate);
        ASSERT_EQ(y.size(), size_t(std::floor(double(rate) / (double(rate) / 44100.0)))) << rate;
        for (size_t k = 2000; k < 42000; k += 7)
            ASSERT_NEAR(y[k], 0.5 * std::sin(2 * M_PI * 1000.0 * double(k) / 44100.0), 1e-4) << rate << " at " << k;
        EXPECT_EQ(qd::resampleToPool(std::vector<float>(3, 1.0f), rate).size(), size_t(3 * 44100 / rate)) << rate;
    }
    EXPECT_TRUE(qd::resampleToPool({}, 48000).empty());
}

TEST(PoolStream, StreamedResamplingMatchesTheCopy) {
    std::vector<float> src(9001);
    for (size_t i = 0; i < src.size(); ++i) src[i] = std::sin(float(i) * 0.37f) + float(i % 7) * 0.01f;
    // Blocks of one frame, of a few, and larger than the source; up and down in rate.
    for (unsigned rate : {44101u, 48000u, 88200u, 96000u, 192000u, 22050u, 8000u, 44100u}) {
        const std::vector<float> want = qd::resampleToPool(src, rate);
        for (size_t block : {size_t(1), size_t(7), size_t(4096), size_t(65536)}) {
            std::vector<float> got = {9.0f};  // the stream appends to what is there
            qd::PoolStream s(rate, false, block);
            s.writeInto(got);
            for (size_t at = 0; at < src.size(); at += block) {
                const size_t m = std::min(block, src.size() - at);
                std::copy(src.begin() + long(at), src.begin() + long(at + m), s.slot(m));
                s.put(m);
            }
            s.finish();
            ASSERT_EQ(got.size(), want.size() + 1) << rate << " in blocks of " << block;
            EXPECT_EQ(got[0], 9.0f);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + 1)) << rate << " in blocks of " << block;
        }
    }
}

TEST(PoolStream, LongStreamsMatchTheCopy) {
    // A million frames in blocks: every output matches the whole conversion.
    std::vector<float> src(size_t(1) << 20);
    for (size_t i = 0; i < src.size(); ++i) src[i] = float(i % 1009) * 0.001f - 0.5f;
    for (unsigned rate : {22050u, 48000u, 96000u}) {
        const std::vector<float> want = qd::resampleToPool(src, rate);
        std::vector<float> got;
        qd::PoolStream s(rate, false, 4096);
        s.writeInto(got);
        for (size_t at = 0; at < src.size(); at += 4096) {
            std::copy(src.begin() + long(at), src.begin() + long(at + 4096), s.slot(4096));
            s.put(4096);
        }
        s.finish();
        ASSERT_EQ(got.size(), want.size()) << rate;
        EXPECT_TRUE(got == want) << rate;
    }
}

TEST(PoolStream, StreamedResamplingCleansTheInput) {
    // Non-finite values read as 0 and levels are limited to +-16, before interpolation.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {1.0f, NAN, 100.0f, -inf, -0.5f, inf};
    for (unsigned rate : {44100u, 22050u}) {
        std::vector<float> got;
        qd::PoolStream s(rate);
        s.writeInto(got);
        std::copy(in.begin(), in.end(), s.slot(in.size()));
        s.put(in.size());
        s.finish();
        EXPECT_EQ(got, qd::resampleToPool({1.0f, 0.0f, 16.0f, 0.0f, -0.5f, 0.0f}, rate)) << rate;
    }
}

TEST(PoolStream, CopyingStreamsStartAnywhere) {
    // A stretch kept at its rate writes its frames at their own index.
    for (long long from : {0LL, 1LL, 777LL, 1048577LL}) {
        qd::PoolStream s(44100);
        s.startAt(from);
        EXPECT_EQ(s.next, from);
        EXPECT_EQ(s.lengthFor(from + 5), size_t(from + 5));
    }
}
