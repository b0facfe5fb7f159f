// The block form of the effect chain gives the same bits as running the bus
// sample by sample, across memory wrap-arounds and from block to block, alone
// or paired with another bus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/fx.h"

namespace qd {
namespace {

std::vector<float> signal(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0.6f * std::sin(0.013f * float(i)) + 0.3f * std::sin(0.31f * float(i)) + (i % 501 == 0 ? 0.5f : 0.0f);
    return v;
}

TEST(FxBlock, MatchesTheSampleBySampleChainBitForBit) {
    struct Case {
        const char* what;
        std::vector<int> chain;
        bool bypass;
        int rate;
    } cases[] = {
        {"empty chain", {}, false, 44100},
        {"every effect", {0, 1, 2, 3, 4, 5, 6}, false, 44100},
        {"every effect reversed", {6, 5, 4, 3, 2, 1, 0}, false, 48000},
        {"bypassed", {0, 1, 4}, true, 44100},
        {"unknown id shares the reverb", {0, 9}, false, 44100},
        {"delay twice", {1, 4, 1}, false, 44100},
        {"low rate, short lines", {0, 1, 6, 5}, false, 8000},
    };
    const std::vector<float> in = signal(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackFX fx;
        fx.chain = c.chain;
        fx.bypass = c.bypass;
        fx.set("delay.time", 0.041f);
        fx.set("chorus.depth", 0.011f);
        fx.set("lofi.bits", 5);
        FxBus a, b;
        a.setFx(fx, c.rate);
        b.setFx(fx, c.rate);
        // A second bus with the same chain, other settings and another signal,
        // for the paired form.
        TrackFX fx2 = fx;
        fx2.set("bass.boost", 1.3f);
        fx2.set("speaker.mix", 0.35f);
        fx2.set("dist.drive", 4.0f);
        fx2.set("delay.time", 0.02f);
        FxBus pa, pb, other;
        pa.setFx(fx, c.rate);
        pb.setFx(fx2, c.rate);
        other.setFx(fx2, c.rate);
        std::vector<float> one = in, blocks = in, paired = in;
        std::vector<float> otherOne(in.rbegin(), in.rend()), otherPaired = otherOne;
        for (float& x : one) a.processFrame(x);
        for (float& x : otherOne) other.processFrame(x);
        // Uneven blocks, some longer than every memory, some of one sample.
        const size_t sizes[] = {1, 300, 4096, 7, 1500, 1};
        for (size_t at = 0, k = 0; at < blocks.size(); ++k) {
            const size_t n = std::min(sizes[k % 6], blocks.size() - at);
            fxProcessBlock(b, blocks.data() + at, n);
            fxProcessBlockPair(pa, paired.data() + at, pb, otherPaired.data() + at, n);
            at += n;
        }
        ASSERT_EQ(0, std::memcmp(one.data(), blocks.data(), one.size() * sizeof(float)));
        ASSERT_EQ(0, std::memcmp(one.data(), paired.data(), one.size() * sizeof(float)));
        ASSERT_EQ(0, std::memcmp(otherOne.data(), otherPaired.data(), otherOne.size() * sizeof(float)));
        EXPECT_EQ(a.unit<DelayFx>().line.pos, b.unit<DelayFx>().line.pos);
        EXPECT_EQ(a.unit<ChorusFx>().phase, b.unit<ChorusFx>().phase);
        EXPECT_EQ(a.unit<BassAmpFx>().lp, b.unit<BassAmpFx>().lp);
        EXPECT_EQ(0, std::memcmp(a.unit<ReverbFx>().combs[2].cells.data(), b.unit<ReverbFx>().combs[2].cells.data(), a.unit<ReverbFx>().combs[2].cells.size() * sizeof(float)));
    }
}

}  // namespace
}  // namespace qd
