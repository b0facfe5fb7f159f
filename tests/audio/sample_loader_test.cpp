// Decoding audio files into pool samples: formats, mix-down, resampling, bad input.
#include "audio/sample_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/pool_stream.h"
#include "support/wav.h"

using namespace qdtest;

namespace {

struct Loaded {
    bool ok = false;
    qd::Sample s;
    std::string err;
};

Loaded load(const std::string& path) {
    Loaded r;
    char err[256];
    std::strcpy(err, "stale");
    r.ok = qd::loadAudioFile(path.c_str(), r.s, err, sizeof err);
    r.err = err;
    return r;
}

std::string cannotOpen(const std::string& path) { return "Cannot open/decode '" + path + "'"; }

}  // namespace

TEST(SampleLoader, ExtensionPicksTheDecoderCaseInsensitively) {
    TempDir dir;
    const std::vector<float> tone = sineFrames(441, 44100, 1000, 1);
    for (const char* name : {"kick.wav", "kick.WAV", "kick.Wave"}) {
        std::string p = dir.file(name);
        ASSERT_TRUE(writeWav(p, WavSpec{}, tone));
        Loaded r = load(p);
        ASSERT_TRUE(r.ok) << name << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.s.name, "kick");
        EXPECT_EQ(r.s.path, p);
        EXPECT_EQ(r.s.rate, 44100u);
        EXPECT_EQ(r.s.data.size(), 1000u);
        EXPECT_EQ(r.s.mips.size(), 4u);  // 8, 4, 2, 1 blocks
    }
    // Valid WAV bytes under another name are refused before the file is read.
    for (const char* name : {"kick.aiff", "kick", "kick.wav.bak"}) {
        std::string p = dir.file(name);
        ASSERT_TRUE(writeWav(p, WavSpec{}, tone));
        Loaded r = load(p);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.err, "Unsupported sample format") << name;
    }
    EXPECT_EQ(load(dir.file("missing.aiff")).err, "Unsupported sample format");
}

TEST(SampleLoader, StereoKeepsItsChannelsAndMoreAreFoldedToTwo) {
    // Frame values per channel; left is the mean of channels 1, 3, 5..., right of 2, 4, 6...
    struct Case {
        std::vector<float> frame;
        float left, right;
        uint32_t rate;
    } cases[] = {{{1.0f}, 1.0f, 1.0f, 44100},
                 {{1.0f, 0.0f}, 1.0f, 0.0f, 44100},
                 {{0.25f, -0.5f}, 0.25f, -0.5f, 22050},
                 {{0.6f, 0.1f, 0.2f}, 0.4f, 0.1f, 44100},
                 {{0.3f, 0.6f, 0.9f, 0.0f, 0.0f, 0.3f}, 0.4f, 0.3f, 44100}};
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const uint16_t ch = uint16_t(c.frame.size());
        std::vector<float> frames;
        for (int i = 0; i < 500; ++i) frames.insert(frames.end(), c.frame.begin(), c.frame.end());
        const std::string path = dir.file("c" + std::to_string(n++) + ".wav");
        ASSERT_TRUE(writeWav(path, WavSpec{c.rate, ch, 32, true, ch > 2}, frames));
        Loaded r = load(path);
        ASSERT_TRUE(r.ok) << r.err;
        const size_t want = c.rate == 44100 ? 500u : 1000u;
        ASSERT_EQ(r.s.data.size(), want) << int(ch);
        EXPECT_EQ(r.s.stereo(), ch > 1);
        ASSERT_EQ(r.s.right.size(), ch > 1 ? want : 0u);
        ASSERT_EQ(r.s.mipsRight.empty(), ch == 1);
        const size_t mid = want / 2;  // away from the resampler's edges
        EXPECT_NEAR(r.s.data[mid], c.left, 1e-5) << int(ch);
        if (ch > 1) {
            EXPECT_NEAR(r.s.right[mid], c.right, 1e-5) << int(ch);
            EXPECT_NEAR(r.s.mipsRight[0][r.s.mipsRight[0].size() / 2].max, c.right, 1e-3) << int(ch);
        }
        EXPECT_NEAR(r.s.mips[0][r.s.mips[0].size() / 2].max, c.left, 1e-3) << int(ch);
    }
}

TEST(SampleLoader, LongStereoFilesResampleEachChannelAsAlone) {
    // Several decoder blocks of two different channels: each channel comes out exactly
    // as the one-channel conversion of it, whichever way the two were interleaved.
    const size_t frames = 200000;
    std::vector<float> left(frames), right(frames), both;
    for (size_t i = 0; i < frames; ++i) {
        left[i] = 0.5f * std::sin(float(i) * 0.031f);
        right[i] = float(i % 997) * 0.001f - 0.5f;
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    TempDir dir;
    const std::string p = dir.file("long48.wav");
    ASSERT_TRUE(writeWav(p, WavSpec{48000, 2, 32, true, false}, both));
    Loaded r = load(p);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_TRUE(r.s.data == qd::resampleToPool(left, 48000));
    EXPECT_TRUE(r.s.right == qd::resampleToPool(right, 48000));
}

TEST(SampleLoader, ResamplesToThePoolRate) {
    struct Case {
        uint32_t rate;
        size_t frames;
        size_t expected;
    } cases[] = {{88200, 88200, 44100}, {22050, 100, 200}, {22050, 22050, 44100}, {48000, 48000, 44099}, {44100, 1000, 1000}};
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<float> ramp(c.frames);
        for (size_t i = 0; i < c.frames; ++i) ramp[i] = float(i) / float(c.frames);
        std::string p = dir.file("r" + std::to_string(c.rate) + ".wav");
        ASSERT_TRUE(writeWav(p, WavSpec{c.rate, 1, 32, true, false}, ramp));
        Loaded r = load(p);
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.s.rate, 44100u);
        ASSERT_EQ(r.s.data.size(), c.expected) << c.rate;
        // A ramp stays a ramp: sample k sits at source position k * rate / 44100. The
        // filter rings where the file starts and stops; 10 ms from either end it is still.
        double r2 = double(c.rate) / 44100.0;
        const size_t edge = c.rate == 44100 ? 0 : 441;
        for (size_t k = edge; k + edge < c.expected; k += 37) {
            double src = std::min(double(k) * r2, double(c.frames - 1));
            EXPECT_NEAR(r.s.data[k], src / double(c.frames), 1e-5) << c.rate << " at " << k;
        }
    }
}

TEST(SampleLoader, DecodesDepthsAndLayouts) {
    struct Case {
        const char* what;
        WavSpec layout;
    } cases[] = {{"24-bit", {48000, 1, 24, false, false}},
                 {"32-bit float", {48000, 2, 32, true, false}},
                 {"extensible 6 channels", {48000, 6, 16, false, true}},
                 {"extensible float", {44100, 2, 32, true, true}},
                 {"32 channels", {44100, 32, 16, false, false}}};
    TempDir dir;
    for (const Case& c : cases) {
        const size_t frames = c.layout.rate;  // one second of 220 Hz
        std::string p = dir.file("t.wav");
        ASSERT_TRUE(writeWav(p, c.layout, sineFrames(220, c.layout.rate, frames, c.layout.channels)));
        Loaded r = load(p);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.err;
        EXPECT_NEAR(double(r.s.data.size()), 44100.0, 1.0) << c.what;
        EXPECT_NEAR(crossings(r.s.data), 220, 1) << c.what;
        float peak = 0;
        for (float v : r.s.data) peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.5f, 0.01f) << c.what;
    }
}

TEST(SampleLoader, TruncatedDataKeepsTheFramesPresent) {
    TempDir dir;
    std::vector<uint8_t> b = wavBytes(WavSpec{}, sineFrames(441, 44100, 4000, 1));
    b.resize(44 + 2 * 1500 + 1);  // 1500 whole frames and half of the next
    ASSERT_TRUE(writeFile(dir.file("cut.wav"), b));
    Loaded r = load(dir.file("cut.wav"));
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.s.data.size(), 1500u);
}

// Bytes that look like the start of a file and then stop making sense.
std::vector<uint8_t> garbage(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& c : b) {
        seed = seed * 1664525u + 1013904223u;
        c = uint8_t(seed >> 24);
    }
    return b;
}

TEST(SampleLoader, BadWavInputFailsWithTheOpenMessage) {
    TempDir dir;
    std::vector<uint8_t> good = wavBytes(WavSpec{}, sineFrames(441, 44100, 2000, 1));
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    std::vector<uint8_t> riffThenGarbage(good.begin(), good.begin() + 12);
    auto g = garbage(4000, 7);
    riffThenGarbage.insert(riffThenGarbage.end(), g.begin(), g.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.wav", {}},
        {"header-cut.wav", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"zero-channels.wav", patched(22, {0, 0})},
        {"zero-rate.wav", patched(24, {0, 0, 0, 0})},
        {"riff-then-garbage.wav", riffThenGarbage},
        {"no-data.wav", std::vector<uint8_t>(good.begin(), good.begin() + 44)},
        {"flac-inside.flac", good},  // a WAV file is no FLAC file
    };
    for (const Case& c : cases) {
        std::string p = dir.file(c.name);
        ASSERT_TRUE(writeFile(p, c.bytes));
        Loaded r = load(p);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.err, cannotOpen(p)) << c.name;
    }
    std::filesystem::create_directory(dir.file("folder.wav"));
    std::filesystem::create_directory(dir.file("folder.ogg"));
    for (const char* name : {"folder.wav", "folder.ogg", "missing.wav", "missing.ogg"})
        EXPECT_EQ(load(dir.file(name)).err, cannotOpen(dir.file(name))) << name;
}

TEST(SampleLoader, ShorterThanOneOutputSampleHasNoAudioData) {
    TempDir dir;
    std::string p = dir.file("one.wav");
    ASSERT_TRUE(writeWav(p, WavSpec{88200, 1, 16, false, false}, {0.25f}));
    Loaded r = load(p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "No audio data in '" + p + "'");
}

TEST(SampleLoader, MessagesAreCutToTheBuffer) {
    std::string p = "/nonexistent/" + std::string(300, 'x') + ".wav";
    qd::Sample s;
    char err[32];
    std::memset(err, 'z', sizeof err);
    EXPECT_FALSE(qd::loadAudioFile(p.c_str(), s, err, sizeof err));
    EXPECT_EQ(std::string(err), cannotOpen(p).substr(0, 31));
    char small[8];
    EXPECT_FALSE(qd::loadAudioFile("x.aiff", s, small, sizeof small));
    EXPECT_STREQ(small, "Unsuppo");
}
