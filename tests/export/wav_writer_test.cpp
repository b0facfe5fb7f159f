#include <sndfile.h>

#include <cstring>

#include "audio/sample_loader.h"
#include "export/encoders.h"
#include "export_fixture.h"

using namespace qd;
using namespace qdtest;

namespace {

std::vector<uint8_t> writeWav(const TempDir& dir, const MixdownOptions& o, const std::vector<float>& s,
                              int rate = 44100) {
    std::string p = dir.file("mix.wav");
    char err[256] = "";
    EXPECT_TRUE(encodeMixdown(p.c_str(), s.data(), s.size(), rate, o, err, sizeof err)) << err;
    return readBytes(p);
}

}  // namespace

TEST(ExportWav, TaggedTwentyFourBitHeader) {
    TempDir dir;
    MixdownOptions o;
    o.bitDepth = 1;
    o.title = "Self-Test Track";
    o.artist = "Vandrel";
    o.year = 2026;
    std::vector<float> s = sine(220, 0.3f, 44100, 1000);
    std::vector<uint8_t> b = writeWav(dir, o, s);
    ASSERT_GT(b.size(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32, b.begin() + 36), (std::vector<uint8_t>{3, 0, 24, 0}));
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "INAM");
    EXPECT_EQ(le32(b, 20) & 0xFFFF, 1u);       // integer PCM
    EXPECT_EQ(le32(b, 28), 44100u * 3);        // byte rate
    uint32_t listSize = le32(b, 40);
    size_t dataAt = 36 + 8 + listSize;
    EXPECT_EQ(std::string(b.begin() + dataAt, b.begin() + dataAt + 4), "data");
    EXPECT_EQ(le32(b, dataAt + 4), 3u * 1000);
    EXPECT_EQ(le32(b, 4), 36 + (8 + listSize) + 3000);
    EXPECT_EQ(b.size(), dataAt + 8 + 3000);
    EXPECT_TRUE(contains(b, "ICRD"));
    EXPECT_TRUE(contains(b, "2026"));
    EXPECT_FALSE(contains(b, "IPRD"));  // absent fields get no subchunk

    // libsndfile reads it back: same length, same signal within 24-bit precision.
    SF_INFO info{};
    SNDFILE* f = sf_open(dir.file("mix.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 1000);
    EXPECT_EQ(info.channels, 1);
    std::vector<float> back(1000);
    EXPECT_EQ(sf_readf_float(f, back.data(), 1000), 1000);
    sf_close(f);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], s[i], 1e-6) << i;

    Sample smp;
    char err[256];
    ASSERT_TRUE(loadAudioFile(dir.file("mix.wav").c_str(), smp, err, sizeof err)) << err;
    ASSERT_EQ(smp.data.size(), 1000u);
    EXPECT_NEAR(smp.data[100], s[100], 1e-6);
}

TEST(ExportWav, NoMetadataLayoutPerDepth) {
    struct Case { int depth; uint16_t tag; uint16_t bits; uint32_t bytes; };
    const Case cases[] = {{0, 1, 16, 2}, {1, 1, 24, 3}, {2, 3, 32, 4}};
    for (const Case& c : cases) {
        TempDir dir;
        MixdownOptions o;
        o.bitDepth = c.depth;
        std::vector<float> s(777, 0.25f);
        std::vector<uint8_t> b = writeWav(dir, o, s, 48000);
        ASSERT_EQ(b.size(), 44 + c.bytes * 777) << c.depth;
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(le32(b, 4), 36 + c.bytes * 777);
        EXPECT_EQ(le32(b, 20) & 0xFFFF, c.tag);
        EXPECT_EQ(le32(b, 24), 48000u);
        EXPECT_EQ(le32(b, 32) & 0xFFFF, c.bytes);
        EXPECT_EQ(le32(b, 32) >> 16, c.bits);
        EXPECT_EQ(le32(b, 40), c.bytes * 777);
    }
}

TEST(ExportWav, TitlePadByteFollowsOddSize) {
    // "abc" has size 4 (even, no pad); "abcd" has size 5 (odd, one pad byte).
    struct Case { const char* title; size_t subchunk; };
    const Case cases[] = {{"abc", 8 + 4}, {"abcd", 8 + 5 + 1}};
    for (const Case& c : cases) {
        TempDir dir;
        MixdownOptions o;
        o.title = c.title;
        std::vector<uint8_t> b = writeWav(dir, o, std::vector<float>(10, 0.f));
        uint32_t listSize = le32(b, 40);
        EXPECT_EQ(listSize, 4 + c.subchunk) << c.title;
        EXPECT_EQ(le32(b, 52), strlen(c.title) + 1);
        size_t dataAt = 36 + 8 + listSize;
        EXPECT_EQ(std::string(b.begin() + dataAt, b.begin() + dataAt + 4), "data") << c.title;
        EXPECT_EQ(b.size(), dataAt + 8 + 20);
    }
}

TEST(ExportWav, DitheredFullScaleClampsWithoutWrapping) {
    // Full-scale samples plus dither never wrap past +-32767: a positive dither
    // on 1.0 stores 32767, a negative one on -1.0 stores -32767, and the others
    // sit at most 3 steps inside.
    TempDir dir;
    std::vector<float> s;
    for (int i = 0; i < 64; ++i) s.push_back(i & 1 ? -1.0f : 1.0f);
    s.push_back(1.5f);
    s.push_back(-1.5f);
    MixdownOptions o;
    o.dither = true;
    std::vector<uint8_t> b = writeWav(dir, o, s);
    auto at16 = [&](size_t i) { return (int16_t)(b[44 + 2 * i] | b[45 + 2 * i] << 8); };
    uint32_t state = kDitherSeed;
    int topHits = 0, bottomHits = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float d = tpdfNext(state);
        int v = at16(i);
        if (s[i] > 0) {
            ASSERT_GE(v, 32764) << i;
            if (d >= 0) { EXPECT_EQ(v, 32767) << i; ++topHits; }
        } else {
            ASSERT_LE(v, -32764) << i;
            if (d <= 0) { EXPECT_EQ(v, -32767) << i; ++bottomHits; }
        }
    }
    EXPECT_GT(topHits, 0);
    EXPECT_GT(bottomHits, 0);
}

TEST(ExportWav, ClampAndTruncationTowardZero) {
    TempDir dir;
    std::vector<float> s = {1.0f, -1.0f, 1.5f, -1.5f, 0.95f / 32767, -0.99999f};
    MixdownOptions o;
    std::vector<uint8_t> b = writeWav(dir, o, s);
    auto at16 = [&](size_t i) { return (int16_t)(b[44 + 2 * i] | b[45 + 2 * i] << 8); };
    const int want[] = {32767, -32767, 32767, -32767, 0, -32766};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(at16(i), want[i]) << i;

    // 24-bit: full scale and three bytes, low byte first.
    o.bitDepth = 1;
    b = writeWav(dir, o, {1.0f, -1.0f});
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80}));
}

TEST(ExportWav, FloatIgnoresDitherAndClamps) {
    TempDir dir;
    std::vector<float> s = sine(440, 0.5f, 44100, 500);
    s.push_back(2.0f);
    MixdownOptions o;
    o.bitDepth = 2;
    std::vector<uint8_t> plain = writeWav(dir, o, s);
    o.dither = true;
    std::vector<uint8_t> dithered = writeWav(dir, o, s);
    EXPECT_EQ(plain, dithered);
    float last;
    std::memcpy(&last, plain.data() + plain.size() - 4, 4);
    EXPECT_EQ(last, 1.0f);
    float first10;
    std::memcpy(&first10, plain.data() + 44 + 40, 4);
    EXPECT_EQ(first10, s[10]);
}

TEST(ExportWav, DitherIsDeterministicAndSmall) {
    TempDir dir;
    std::vector<float> s = sine(100, 0.2f, 44100, 4000);
    MixdownOptions o;
    o.dither = true;
    std::vector<uint8_t> a = writeWav(dir, o, s);
    std::vector<uint8_t> b = writeWav(dir, o, s);
    EXPECT_EQ(a, b);
    o.dither = false;
    std::vector<uint8_t> c = writeWav(dir, o, s);
    EXPECT_NE(a, c);
    for (size_t i = 0; i < s.size(); ++i) {
        int da = (int16_t)(a[44 + 2 * i] | a[45 + 2 * i] << 8);
        int dc = (int16_t)(c[44 + 2 * i] | c[45 + 2 * i] << 8);
        ASSERT_LE(std::abs(da - dc), 3) << i;  // 3/65536 * 2 * 32767 < 3 LSB
    }
}

TEST(ExportWav, TpdfIsTriangularOnPlusMinusTwo) {
    uint32_t state = kDitherSeed;
    double sum = 0, sumSq = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        float v = tpdfNext(state);
        ASSERT_GT(v, -2.0f);
        ASSERT_LT(v, 2.0f);
        sum += v;
        sumSq += v * v;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sumSq / n, 2.0 / 3.0, 0.01);  // variance of the difference of two U(-1,1)
    // The state is the second xorshift step.
    uint32_t x = kDitherSeed;
    for (int i = 0; i < 2; ++i) { x ^= x << 13; x ^= x >> 17; x ^= x << 5; }
    uint32_t st = kDitherSeed;
    tpdfNext(st);
    EXPECT_EQ(st, x);
}

TEST(ExportWav, UnknownFormat) {
    TempDir dir;
    MixdownOptions o;
    o.format = 7;
    float s = 0;
    char err[64] = "";
    EXPECT_FALSE(encodeMixdown(dir.file("x").c_str(), &s, 1, 44100, o, err, sizeof err));
    EXPECT_STREQ(err, "Unknown mixdown format");
    EXPECT_TRUE(dir.entries().empty());
}
