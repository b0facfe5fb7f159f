// FLAC, Ogg Vorbis and MP3: round trips, metadata, cover art and cover errors.
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "cover_fixture.h"
#include "audio/sample_loader.h"
#include "export/encoders.h"
#include "export_fixture.h"

using namespace qd;
using namespace qdtest;

namespace {

struct Decoded {
    std::vector<float> data;
    int rate = 0;
};

Decoded decode(const std::string& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return d;
    d.rate = info.samplerate;
    std::vector<float> inter((size_t)info.frames * info.channels);
    sf_count_t got = sf_readf_float(f, inter.data(), info.frames);
    sf_close(f);
    d.data.resize((size_t)got);
    for (sf_count_t i = 0; i < got; ++i) d.data[i] = inter[(size_t)i * info.channels];
    return d;
}

int risingCrossings(const std::vector<float>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] <= 0 && s[i] > 0) ++n;
    return n;
}

float rms(const std::vector<float>& s, size_t from, size_t to) {
    double acc = 0;
    for (size_t i = from; i < to; ++i) acc += (double)s[i] * s[i];
    return (float)std::sqrt(acc / (double)(to - from));
}

struct FormatCase {
    const char* name;
    int format;
    int bitDepth;
    const char* ext;
    const char* coverMarker;
};
const FormatCase kFormats[] = {
    {"FLAC16", 1, 0, ".flac", "image/png"},
    {"FLAC24", 1, 1, ".flac", "image/png"},
    {"OGG", 2, 0, ".ogg", "METADATA_BLOCK_PICTURE"},
    {"MP3", 3, 0, ".mp3", "APIC"},
};

}  // namespace

TEST(ExportCompressed, RoundTripKeepsPitchLevelTitleAndCover) {
    TempDir dir;
    std::string cover = dir.file("cover.png");
    ASSERT_TRUE(writeCover(cover, 64, 48));
    const int rate = 44100;
    std::vector<float> mix = sine(220, 0.5f, rate, rate * 2);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        MixdownOptions o;
        o.format = c.format;
        o.bitDepth = c.bitDepth;
        o.title = "Phase7";
        o.artist = "Vandrel";
        o.year = 2026;
        o.coverPath = cover;
        std::string path = dir.file(std::string("mix") + c.ext);
        char err[256] = "";
        ASSERT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), rate, o, err, sizeof err)) << err;
        std::vector<uint8_t> bytes = readBytes(path);
        EXPECT_TRUE(contains(bytes, "Phase7"));
        EXPECT_TRUE(contains(bytes, c.coverMarker));
        EXPECT_TRUE(contains(bytes, "2026"));

        // Our own loader reads it back.
        Sample smp;
        ASSERT_TRUE(loadAudioFile(path.c_str(), smp, err, sizeof err)) << err;
        Decoded d;
        d.data = smp.data;
        ASSERT_GE(d.data.size(), mix.size());
        EXPECT_LE(d.data.size(), mix.size() + 3000);  // codec padding at most
        int crossings = risingCrossings(std::vector<float>(d.data.begin(), d.data.begin() + rate));
        EXPECT_NEAR(crossings, 220, 3);
        EXPECT_NEAR(rms(d.data, 4000, 80000), 0.5f / std::sqrt(2.0f), 0.02f);
    }
}

TEST(ExportCompressed, PhotoSizedCoversAreCarried) {
    TempDir dir;
    const int rate = 44100;
    std::vector<float> mix = sine(220, 0.5f, rate, rate / 2);
    // About 60 KB, 150 KB and 400 KB: the sizes of ordinary album art.
    const std::pair<int, int> sizes[] = {{150, 130}, {240, 210}, {600, 600}};
    for (const auto& [w, h] : sizes) {
        std::string cover = dir.file("photo" + std::to_string(w) + ".jpg");
        ASSERT_TRUE(writeNoiseJpeg(cover, w, h));
        const std::vector<uint8_t> jpeg = readBytes(cover);
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(jpeg.size()));
            MixdownOptions o;
            o.format = c.format;
            o.bitDepth = c.bitDepth;
            o.coverPath = cover;
            std::string path = dir.file(std::string("mix") + c.ext);
            char err[256] = "";
            ASSERT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), rate, o, err, sizeof err)) << err;
            std::vector<uint8_t> bytes = readBytes(path);
            EXPECT_GT(bytes.size(), jpeg.size());
            if (c.format != 2) {  // Ogg carries the picture base64-encoded
                EXPECT_NE(std::search(bytes.begin(), bytes.end(), jpeg.end() - 64, jpeg.end()), bytes.end());
            }
            Sample smp;
            ASSERT_TRUE(loadAudioFile(path.c_str(), smp, err, sizeof err)) << err;
            EXPECT_GE(smp.data.size(), mix.size());
        }
    }
}

TEST(ExportCompressed, FlacStoresExactTruncatedIntegers) {
    TempDir dir;
    std::vector<float> mix = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f, -1.7f, 0.123456f};
    for (int depth : {0, 1}) {
        MixdownOptions o;
        o.format = 1;
        o.bitDepth = depth;
        std::string path = dir.file("exact.flac");
        char err[256] = "";
        ASSERT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), 48000, o, err, sizeof err)) << err;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, depth == 0 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        std::vector<int> got(mix.size());
        ASSERT_EQ(sf_readf_int(f, got.data(), (sf_count_t)mix.size()), (sf_count_t)mix.size());
        sf_close(f);
        const float full = depth == 0 ? 32767.0f : 8388607.0f;
        const int shift = depth == 0 ? 16 : 8;  // libsndfile left-aligns into 32 bits
        for (size_t i = 0; i < mix.size(); ++i) {
            float x = std::fmax(-1.0f, std::fmin(1.0f, mix[i]));
            EXPECT_EQ(got[i] >> shift, (int)(x * full)) << depth << " " << i;
        }
    }
}

TEST(ExportCompressed, NoMetadataStillDecodes) {
    TempDir dir;
    std::vector<float> mix = sine(440, 0.3f, 22050, 22050);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        MixdownOptions o;
        o.format = c.format;
        std::string path = dir.file(std::string("bare") + c.ext);
        char err[256] = "";
        ASSERT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), 22050, o, err, sizeof err)) << err;
        std::vector<uint8_t> bytes = readBytes(path);
        EXPECT_FALSE(contains(bytes, c.coverMarker));
        Decoded d = decode(path);
        EXPECT_EQ(d.rate, 22050);
        EXPECT_GE(d.data.size(), mix.size());
    }
}

TEST(ExportCompressed, Mp3CarriesFilledInfoTag) {
    // The Info frame is rewritten after encoding; without it players cannot be gapless.
    TempDir dir;
    std::vector<float> mix = sine(220, 0.5f, 44100, 44100);
    MixdownOptions o;
    o.format = 3;
    o.title = "Gapless";
    std::string path = dir.file("g.mp3");
    char err[256] = "";
    ASSERT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), 44100, o, err, sizeof err)) << err;
    std::vector<uint8_t> b = readBytes(path);
    auto at = std::search(b.begin(), b.end(), std::begin("Info"), std::end("Info") - 1);
    ASSERT_NE(at, b.end());
    size_t p = (size_t)(at - b.begin());
    uint32_t flags = rd32be(b, p + 4);
    ASSERT_TRUE(flags & 1);  // frame count present
    uint32_t frames = rd32be(b, p + 8);
    // 44100 samples of 1152-sample frames: about 39 frames plus encoder delay.
    EXPECT_GE(frames, 38u);
    EXPECT_LE(frames, 42u);
    EXPECT_TRUE(contains(b, "LAME"));
}

TEST(ExportCompressed, CoverErrorsStopBeforeAnyFile) {
    TempDir dir;
    std::string jpegStub = dir.file("stub.jpg");
    writeFile(jpegStub, {0xFF, 0xD8, 0xFF});
    std::string gif = dir.file("pic.gif");
    writeFile(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
    std::string empty = dir.file("empty.png");
    writeFile(empty, {});
    std::string missing = dir.file("missing.png");
    struct Case { std::string cover; std::string message; };
    const Case cases[] = {
        {jpegStub, "Could not parse cover image: " + jpegStub},
        {gif, "Cover must be a PNG or JPEG image"},
        {missing, "Cannot read cover image: " + missing},
        {empty, "Cannot read cover image: " + empty},
        {dir.path, "Cannot read cover image: " + dir.path},
    };
    std::vector<float> mix(1000, 0.1f);
    for (const FormatCase& f : kFormats)
        for (const Case& c : cases) {
            MixdownOptions o;
            o.format = f.format;
            o.coverPath = c.cover;
            std::string out = dir.file("out.bin");
            char err[512] = "";
            EXPECT_FALSE(encodeMixdown(out.c_str(), mix.data(), mix.size(), 44100, o, err, sizeof err));
            EXPECT_EQ(std::string(err), c.message) << f.name;
            EXPECT_FALSE(std::filesystem::exists(out)) << f.name;
            for (const std::string& e : dir.entries()) EXPECT_EQ(e.find(".part-"), std::string::npos) << e;
        }
}

TEST(ExportCompressed, LoadCoverReportsTypeAndSize) {
    TempDir dir;
    ASSERT_TRUE(writeCover(dir.file("a.png"), 40, 30));
    ASSERT_TRUE(writeCover(dir.file("b.jpg"), 17, 9, true));
    struct Case { const char* file; const char* mime; int w, h, ch; };
    const Case cases[] = {{"a.png", "image/png", 40, 30, 3}, {"b.jpg", "image/jpeg", 17, 9, 3}};
    for (const Case& c : cases) {
        MixdownOptions o;
        o.coverPath = dir.file(c.file);
        Cover cover;
        char err[256] = "";
        ASSERT_TRUE(loadCover(o, cover, err, sizeof err)) << err;
        EXPECT_TRUE(cover.loaded);
        EXPECT_EQ(cover.mime, c.mime);
        EXPECT_EQ(cover.width, c.w);
        EXPECT_EQ(cover.height, c.h);
        EXPECT_EQ(cover.channels, c.ch);
        EXPECT_EQ(cover.bytes, readBytes(o.coverPath));
    }
    MixdownOptions none;
    Cover cover;
    char err[16] = "";
    EXPECT_TRUE(loadCover(none, cover, err, sizeof err));
    EXPECT_FALSE(cover.loaded);
}

TEST(ExportCompressed, PictureBlockAndBase64) {
    struct B64 { std::string in, out; };
    const B64 vectors[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                           {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd?", "//79Pw=="}};
    for (const B64& v : vectors)
        EXPECT_EQ(base64Encode((const uint8_t*)v.in.data(), v.in.size()), v.out) << v.in;

    Cover c;
    c.loaded = true;
    c.mime = "image/png";
    c.width = 300;
    c.height = 2;
    c.channels = 4;
    c.bytes = {1, 2, 3};
    std::vector<uint8_t> body = flacPictureBody(c);
    std::vector<uint8_t> want = {0, 0, 0, 3, 0, 0, 0, 9, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g',
                                 0, 0, 0, 0, 0, 0, 1, 44, 0, 0, 0, 2, 0, 0, 0, 32, 0, 0, 0, 0,
                                 0, 0, 0, 3, 1, 2, 3};
    EXPECT_EQ(body, want);
}
