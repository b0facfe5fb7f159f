// MP4 music video: layout, geometry, artwork placement, clamping and errors.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "cover_fixture.h"
#include "export/mp4_writer.h"
#include "export/encoders.h"
#include "export_fixture.h"

using namespace qd;
using namespace qdtest;

namespace {

struct Mp4Fixture {
    TempDir dir;
    std::string cover = dir.file("cover.png");
    Mp4Fixture() { writeCover(cover, 96, 64); }
    Bytes write(const std::vector<float>& mix, int rate = 44100) {
        MixdownOptions o;
        o.format = 4;
        o.coverPath = cover;
        std::string path = dir.file("v.mp4");
        char err[256] = "";
        EXPECT_TRUE(encodeMixdown(path.c_str(), mix.data(), mix.size(), rate, o, err, sizeof err)) << err;
        return readBytes(path);
    }
};

const Mp4TrackInfo* track(const Mp4Info& info, const char* entry) {
    for (const Mp4TrackInfo& t : info.tracks)
        if (t.entry == entry) return &t;
    return nullptr;
}

}  // namespace

TEST(ExportMp4, FrameGeometryAndTables) {
    struct Case { size_t n; uint32_t frames; uint32_t lastChunk; uint32_t durationMs; };
    const Case cases[] = {{22050, 15, 1470, 500}, {22051, 16, 1, 501}, {1470, 1, 1470, 34}, {5, 1, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Mp4Fixture fx;
        Bytes file = fx.write(std::vector<float>(c.n, 0.1f));
        Mp4Info info = mp4Inspect(file);
        ASSERT_TRUE(info.hasFtyp && info.hasMdat && info.hasMoov);
        EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 12), "ftypisom");
        EXPECT_EQ(rd32(file, 0), 28u);
        EXPECT_EQ(info.mdatStart, 28u);
        EXPECT_EQ(info.movieTimescale, 1000u);
        EXPECT_EQ(info.movieDuration, c.durationMs);
        ASSERT_EQ(info.tracks.size(), 2u);
        const Mp4TrackInfo* v = track(info, "jpeg");
        const Mp4TrackInfo* a = track(info, "lpcm");
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->trackId, 1u);
        EXPECT_EQ(a->trackId, 2u);
        EXPECT_EQ(v->timescale, 30000u);
        EXPECT_EQ(v->mediaDuration, c.frames * 1000);
        EXPECT_EQ(v->stts, (std::vector<std::pair<uint32_t, uint32_t>>{{c.frames, 1000}}));
        EXPECT_EQ(v->stsc, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
        EXPECT_EQ(v->sampleCount, c.frames);
        EXPECT_EQ(v->chunkOffsets.size(), c.frames);
        EXPECT_EQ(a->timescale, 44100u);
        EXPECT_EQ(a->mediaDuration, c.n);
        EXPECT_EQ(a->stts, (std::vector<std::pair<uint32_t, uint32_t>>{{(uint32_t)c.n, 1}}));
        if (c.frames > 1)
            EXPECT_EQ(a->stsc, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1470}, {c.frames, c.lastChunk}}));
        else
            EXPECT_EQ(a->stsc, (std::vector<std::pair<uint32_t, uint32_t>>{{1, (uint32_t)c.n}}));
        EXPECT_EQ(a->sampleSize, 4u);
        EXPECT_EQ(a->sampleCount, c.n);
        ASSERT_EQ(a->chunkOffsets.size(), c.frames);
        // Media interleaves JPEG, audio chunk, JPEG, ... and fills the mdat exactly.
        for (uint32_t j = 0; j < c.frames; ++j) {
            EXPECT_EQ(a->chunkOffsets[j], v->chunkOffsets[j] + v->sampleSize);
            EXPECT_EQ(file[v->chunkOffsets[j]], 0xFF);
            EXPECT_EQ(file[v->chunkOffsets[j] + 1], 0xD8);
        }
        uint32_t lastBytes = (c.frames > 1 ? c.lastChunk : (uint32_t)c.n) * 4;
        EXPECT_EQ(a->chunkOffsets.back() + lastBytes, info.mdatEnd);
        EXPECT_EQ(rd32(file, info.mdatStart), info.mdatEnd - info.mdatStart);
        EXPECT_EQ(info.mdatEnd + rd32(file, info.mdatEnd), file.size());  // moov closes the file
        // lpcm entry: stereo, 16-bit, rate as 16.16.
        size_t e = a->sampleEntryAt;
        EXPECT_EQ(rd32(file, e), 36u);
        EXPECT_EQ(rd32(file, e + 24), 2u << 16 | 16);
        EXPECT_EQ(rd32(file, e + 32), 44100u << 16);
        EXPECT_EQ(rd32(file, v->sampleEntryAt), 86u);
    }
}

TEST(ExportMp4, BoxSizesMatchTheirLayout) {
    EXPECT_EQ(mp4Tkhd(1, 500, 0, 1280, 720).size(), 92u);
    EXPECT_EQ(mp4Mdhd(30000, 15000).size(), 32u);
    Bytes hdlr = mp4Hdlr("vide", "VideoHandler");
    EXPECT_EQ(hdlr.size(), 8 + 24 + 13u);
    EXPECT_EQ(hdlr.back(), 0);
    Mp4TrakParts p;
    Bytes moov = mp4Moov(500, p, p);
    EXPECT_EQ(rd32(moov, 8), 108u);  // mvhd
    EXPECT_EQ(rd32(moov, 8 + 108 - 4), 3u);  // next track id
    Bytes m;
    mp4MatrixIdentity(m);
    ASSERT_EQ(m.size(), 36u);
    EXPECT_EQ(rd32(m, 0), 0x00010000u);
    EXPECT_EQ(rd32(m, 16), 0x00010000u);
    EXPECT_EQ(rd32(m, 32), 0x40000000u);
    // rd32 and boxKids stop at the edges.
    EXPECT_EQ(rd32(m, 34), 0u);
    Bytes parent = mp4Box("moov", mp4Box("abcd", Bytes(4, 7)));
    parent.insert(parent.end(), {0, 0, 0, 4, 'b', 'a', 'd', '!'});  // size below 8
    rd32(parent, 0);
    std::vector<std::string> kids;
    boxKids(parent, 0, parent.size(), [&](const std::string& t, size_t, size_t) { kids.push_back(t); });
    EXPECT_EQ(kids, std::vector<std::string>{"abcd"});
}

TEST(ExportMp4, CoverScalingAndPlacement) {
    struct Case { int w, h; int x, y, sw, sh; };
    const Case cases[] = {{96, 64, 100, 0, 1080, 720}, {640, 480, 160, 0, 960, 720},
                          {1920, 1080, 0, 0, 1280, 720}, {2000, 100, 0, 328, 1280, 64},
                          {1, 5000, 639, 0, 1, 720}};
    for (const Case& c : cases) {
        Mp4Placement p = mp4Placement(c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.w, c.sw) << c.w << "x" << c.h;
        EXPECT_EQ(p.h, c.sh) << c.w << "x" << c.h;
    }
    // A white 96x64 picture: black pillars left and right, white inside.
    std::vector<uint8_t> white(96 * 64 * 4, 255);
    std::vector<uint8_t> canvas = mp4ArtworkCanvas(white.data(), 96, 64);
    ASSERT_EQ(canvas.size(), 1280u * 720 * 3);
    auto px = [&](int x, int y) { return canvas[((size_t)y * 1280 + x) * 3]; };
    EXPECT_EQ(px(99, 360), 0);
    EXPECT_EQ(px(100, 0), 255);
    EXPECT_EQ(px(1179, 719), 255);
    EXPECT_EQ(px(1180, 360), 0);
    // Bilinear: a 2x1 black/white picture blends across the middle.
    std::vector<uint8_t> two = {0, 0, 0, 255, 255, 255, 255, 255};
    canvas = mp4ArtworkCanvas(two.data(), 2, 1);  // 1280 wide, 640 high band
    EXPECT_EQ(px(0, 360), 0);
    EXPECT_EQ(px(1279, 360), 255);
    EXPECT_NEAR(px(640, 360), 128, 2);
}

TEST(ExportMp4, AudioIsClampedBigEndianStereo) {
    Mp4Fixture fx;
    Bytes file = fx.write({1.5f, -1.5f, 0.5f, -0.25f});
    Mp4Info info = mp4Inspect(file);
    const Mp4TrackInfo* a = track(info, "lpcm");
    ASSERT_TRUE(a);
    size_t p = a->chunkOffsets[0];
    const uint8_t want[] = {0x7F, 0xFF, 0x7F, 0xFF, 0x80, 0x01, 0x80, 0x01,
                            0x3F, 0xFF, 0x3F, 0xFF, 0xE0, 0x01, 0xE0, 0x01};
    EXPECT_EQ(Bytes(file.begin() + (long)p, file.begin() + (long)p + 16), Bytes(std::begin(want), std::end(want)));
}

TEST(ExportMp4, FrameIsA1280x720Jpeg) {
    Mp4Fixture fx;
    Bytes file = fx.write(std::vector<float>(2000, 0.f));
    Mp4Info info = mp4Inspect(file);
    const Mp4TrackInfo* v = track(info, "jpeg");
    ASSERT_TRUE(v);
    int w = 0, h = 0, comp = 0;
    uint8_t* img = stbi_load_from_memory(file.data() + v->chunkOffsets[0], (int)v->sampleSize, &w, &h, &comp, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_EQ(comp, 3);
    // The cover's blue channel (90) shows inside the picture; the pillars are black.
    EXPECT_NEAR(img[(360 * 1280 + 640) * 3 + 2], 90, 12);
    EXPECT_LT(img[(360 * 1280 + 20) * 3 + 2], 12);
    stbi_image_free(img);
}

TEST(ExportMp4, InputErrors) {
    TempDir dir;
    std::string bad = dir.file("bad.png");
    writeFile(bad, {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6});
    std::string bmp = dir.file("pic.bmp");
    std::vector<uint8_t> rgb(8 * 8 * 3, 200);
    ASSERT_TRUE(stbi_write_bmp(bmp.c_str(), 8, 8, 3, rgb.data()));
    std::string missing = dir.file("missing.png");
    std::vector<float> mix(100, 0.1f);
    struct Case { std::string cover; size_t n; const char* want; };
    const Case cases[] = {
        {"", 100, "MP4 requires a cover image (PNG or JPEG)"},
        {bmp, 0, "MP4: no audio rendered"},
        {missing, 100, nullptr},  // "Cannot read cover image: <path>"
        {bad, 100, "Cover must be a valid PNG or JPEG image"},
    };
    for (const Case& c : cases) {
        MixdownOptions o;
        o.format = 4;
        o.coverPath = c.cover;
        std::string out = dir.file("v.mp4");
        char err[512] = "";
        EXPECT_FALSE(encodeMixdown(out.c_str(), mix.data(), c.n, 44100, o, err, sizeof err));
        std::string want = c.want ? c.want : "Cannot read cover image: " + missing;
        EXPECT_EQ(std::string(err), want);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Any picture the decoder reads is accepted, BMP included.
    MixdownOptions o;
    o.format = 4;
    o.coverPath = bmp;
    char err[256] = "";
    EXPECT_TRUE(encodeMixdown(dir.file("bmp.mp4").c_str(), mix.data(), mix.size(), 44100, o, err, sizeof err)) << err;
}

TEST(ExportMp4, SelfTestPassesAndCleansUp) {
    // A private TMPDIR, so self-tests running beside this one cannot disturb the count.
    char tmpl[] = "/tmp/vandrel-mp4tmp-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", tmpl, 1);
    char err[256] = "x";
    EXPECT_TRUE(encodeSelfTest(err, sizeof err)) << err;
    EXPECT_STREQ(err, "");
    EXPECT_TRUE(std::filesystem::is_empty(tmpl));
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    std::filesystem::remove_all(tmpl);
}
