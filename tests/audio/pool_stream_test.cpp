// Resampling to the pool rate, whole and streamed block by block.
#include "audio/pool_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST(PoolStream, ResamplerInterpolatesAndHoldsTheLastSample) {
    // Upsampling by two: even outputs are the inputs, odd ones the midpoints,
    // and the one past the last pair repeats the last input.
    std::vector<float> x = {0.0f, 1.0f, -1.0f};
    std::vector<float> y = qd::resampleToPool(x, 22050);
    EXPECT_EQ(y, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -1.0f}));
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

TEST(PoolStream, LongStreamsKeepThePositionsOfTheRunningSum) {
    // A million frames: the positions pass through many binades, where the
    // stream takes its steps in runs; every output still matches the copy.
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

TEST(PoolStream, StartLandsOnThePositionsOfOnePass) {
    // A stretch starting at source frame `from` begins at the first output whose
    // accumulated position is not before it, on that very position, bit for bit.
    const long long froms[] = {1, 2, 3, 777, 65536, 1048576, 1048577, 2999999};
    for (unsigned rate : {1000u, 8000u, 22050u, 32000u, 44101u, 47999u, 48000u, 88200u, 96000u, 192000u, 768000u}) {
        const double step = double(rate) / 44100.0;
        double pos = 0;
        long long next = 0;
        for (long long from : froms) {
            if (double(from) / step > 4e6) break;  // keeps the one-step reference quick
            while (pos < double(from)) {
                pos += step;
                ++next;
            }
            qd::PoolStream s(rate);
            s.startAt(from);
            EXPECT_EQ(s.next, next) << rate << " from " << from;
            EXPECT_EQ(s.pos, pos) << rate << " from " << from;
        }
    }
}
