#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "instruments/soundfont.h"
#include "instruments/soundfont_build.h"

using namespace qd;

namespace {

const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool load(const Bytes& b, SoundFont& sf, std::string* msgOut = nullptr) {
    char msg[512] = "x";
    bool ok = sf2LoadMemory(b.data(), b.size(), sf, msg, sizeof msg);
    if (msgOut) *msgOut = msg;
    return ok;
}

std::string loadError(const Bytes& b) {
    SoundFont sf;
    std::string msg;
    EXPECT_FALSE(load(b, sf, &msg));
    return msg;
}

SfRegion regionOver(int lo, int hi) {
    SfRegion r;
    r.keyLo = lo;
    r.keyHi = hi;
    return r;
}

// Reads `n` values from a pool 0, 1, 2, ... with the given loop.
std::vector<float> readRamp(int mode, uint32_t ls, uint32_t le, int n, double step = 1.0) {
    std::vector<float> pool(10);
    for (int i = 0; i < 10; ++i) pool[i] = float(i);
    std::vector<float> out;
    double pos = 0;
    int dir = 1;
    float v;
    for (int i = 0; i < n && sf2ReadFrameSpec(pool.data(), pool.size(), 0, 10, ls, le, mode, pos, dir, step, v); ++i)
        out.push_back(v);
    return out;
}

}  // namespace

TEST(SoundFont, DocumentedBankFlattensToOneRegion) {
    SoundFont sf;
    std::string msg;
    ASSERT_TRUE(load(buildSoundFont(testSoundFontBuild()), sf, &msg)) << msg;
    EXPECT_EQ(msg, "");
    ASSERT_EQ(sf.samples.size(), 400u);
    EXPECT_EQ(sf.samples[0], 0.5f);
    EXPECT_EQ(sf.presetCount, 1);
    EXPECT_EQ(sf.skipped, 1);
    ASSERT_EQ(sf.regions.size(), 1u);
    const SfRegion& r = sf.regions[0];
    EXPECT_EQ(r.name, "Test / s0");
    EXPECT_EQ(r.presetIndex, 0);
    EXPECT_EQ(r.bank, 0);
    EXPECT_EQ(r.presetNumber, 0);
    EXPECT_EQ(r.keyLo, 0);
    EXPECT_EQ(r.keyHi, 127);
    EXPECT_EQ(r.velLo, 1);
    EXPECT_EQ(r.velHi, 127);
    EXPECT_EQ(r.rootKey, 60.0f);
    EXPECT_EQ(r.sampleRate, 8000.0f);
    EXPECT_EQ(r.start, 0u);
    EXPECT_EQ(r.end, 400u);
    EXPECT_EQ(r.loopStart, 0u);
    EXPECT_EQ(r.loopEnd, 399u);  // the header's loop end is the first point after the loop
    EXPECT_EQ(r.loopMode, 0);
}

TEST(SoundFont, RendersTheDocumentedNote) {
    SoundFont sf;
    ASSERT_TRUE(load(buildSoundFont(testSoundFontBuild()), sf));
    std::vector<float> out;
    sf2RenderNote(sf, sf.regions[0], 60, 0.8f, 0.2f, 8000, out);
    ASSERT_EQ(out.size(), 1600u);
    double peak = 0, sum = 0;
    for (float v : out) {
        peak = std::max(peak, double(std::fabs(v)));
        sum += double(v) * v;
    }
    EXPECT_GT(peak, 0.15);
    EXPECT_GT(std::sqrt(sum / 1600), 0.03);
    // The first value is read at start + step, under the 6 ms fade-in from 0.
    EXPECT_EQ(out[0], 0.0f);
    // The unlooped sample ends after 400 values; the rest stays 0.
    for (size_t i = 400; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
    EXPECT_NEAR(out[100], 0.6f * 0.8f * sf.samples[101], 1e-6);
    sf2RenderNote(sf, sf.regions[0], 60, 0.8f, 0.0f, 8000, out);
    EXPECT_TRUE(out.empty());
}

TEST(SoundFont, RejectsWhatIsNotASoundFont) {
    Bytes small(11, 0);
    std::memcpy(small.data(), "RIFF", 4);
    EXPECT_EQ(loadError(small), "Not a RIFF file");
    Bytes wave = riffChunk("RIFF", {'W', 'A', 'V', 'E'});
    EXPECT_EQ(loadError(wave), "Not a SoundFont (missing 'sfbk')");
    EXPECT_EQ(loadError(riffChunk("RIFF", {'s', 'f', 'b', 'k'})), "SoundFont has no 'smpl' sample data");

    const Bytes sdta = riffList("sdta", {riffChunk("smpl", {0, 0, 0, 64})});
    Bytes body = sdta;
    body.insert(body.begin(), {'s', 'f', 'b', 'k'});
    EXPECT_EQ(loadError(riffChunk("RIFF", body)), "SoundFont has no 'shdr' headers");

    Sf2Build b = testSoundFontBuild();
    b.samples.clear();
    EXPECT_EQ(loadError(buildSoundFont(b)), "SoundFont has no usable samples");
    b = testSoundFontBuild();
    b.presets.clear();
    EXPECT_EQ(loadError(buildSoundFont(b)), "SoundFont has no presets");
    b = testSoundFontBuild();
    b.samples[0].type = 0x8001;  // ROM
    EXPECT_EQ(loadError(buildSoundFont(b)), "SoundFont has no decodable regions (all samples ADPCM/ROM?)");
}

TEST(SoundFont, DamagedFilesFailOrShrinkWithoutReadingOutside) {
    const Bytes good = buildSoundFont(testSoundFontBuild());
    // Every truncation either fails with a message or yields a bank whose
    // regions lie inside its pool (AddressSanitizer watches the reads).
    for (size_t n = 0; n < good.size(); n += 7) {
        Bytes cut(good.begin(), good.begin() + long(n));
        cut.shrink_to_fit();
        SoundFont sf;
        std::string msg;
        if (load(cut, sf, &msg)) {
            for (const SfRegion& r : sf.regions) ASSERT_LE(r.end, sf.samples.size());
        } else {
            ASSERT_FALSE(msg.empty()) << n;
        }
    }
    // A chunk size larger than the file ends the walk.
    Bytes lying = good;
    lying[12 + 4] = 0xFF;
    lying[12 + 7] = 0x7F;
    EXPECT_FALSE(loadError(lying).empty());
}

TEST(SoundFont, OutOfRangeIndicesAndGeometryDropZones) {
    Sf2Build b = testSoundFontBuild();
    b.samples[1].type = 1;
    b.samples[1].start = 390;
    b.samples[1].end = 5000;  // past the pool: cut at the pool's end
    b.samples[1].loopStart = 4000;
    b.samples[1].loopEnd = 4500;  // loop outside the sample: no loop
    b.insts[0].zones.push_back(Sf2Zone{{{53, 99}}});  // no such sample
    b.presets.push_back({"Broken", 3, 0, {Sf2Zone{{{41, 17}}}}});  // no such instrument
    b.presets.push_back({"Empty", 4, 0, {Sf2Zone{{{43, 0x0A14}, {41, 0}}}}});
    b.insts[0].zones[0].gens.insert(b.insts[0].zones[0].gens.begin(), Sf2Gen{43, 0x1E28});  // 40..30 swapped
    SoundFont sf;
    ASSERT_TRUE(load(buildSoundFont(b), sf));
    EXPECT_EQ(sf.presetCount, 3);
    ASSERT_EQ(sf.regions.size(), 3u);
    EXPECT_EQ(sf.regions[0].keyLo, 30);
    EXPECT_EQ(sf.regions[0].keyHi, 40);
    const SfRegion& s1 = sf.regions[1];
    EXPECT_EQ(s1.start, 390u);
    EXPECT_EQ(s1.end, 400u);
    EXPECT_EQ(s1.loopMode, 0);
    EXPECT_EQ(s1.loopStart, 0u);
    EXPECT_EQ(s1.loopEnd, 0u);
    // The "Empty" preset covers keys 20..10 -> 10..20: intersected with 30..40 the first zone drops.
    EXPECT_EQ(sf.regions[2].presetIndex, 2);
    EXPECT_EQ(sf.regions[2].keyLo, 10);
    EXPECT_EQ(sf.regions[2].keyHi, 20);
    EXPECT_EQ(sf.regions[2].name, "Empty / s1");
}

TEST(SoundFont, FirstZoneSuppliesDefaultsAndLoopModes) {
    Sf2Build b = testSoundFontBuild();
    b.samples[1].type = 1;
    b.samples[1].start = 100;
    b.samples[1].end = 299;
    b.samples[1].loopStart = 150;
    b.samples[1].loopEnd = 249;
    b.samples[1].pitch = 72;
    b.samples[1].rate = 0;
    // First zone: offsets, modes 3 and root override 64, no sample.
    b.insts[0].zones = {Sf2Zone{{{0, 10}, {1, uint16_t(-5)}, {2, 2}, {3, uint16_t(-3)}, {54, 3}, {58, 64}}},
                        Sf2Zone{{{53, 1}}}, Sf2Zone{{{54, 1}, {58, 50}, {2, 5}, {53, 1}}},
                        Sf2Zone{{{54, 2}, {53, 1}, {0, 0}, {43, 0x0A00}}}};
    SoundFont sf;
    ASSERT_TRUE(load(buildSoundFont(b), sf));
    ASSERT_EQ(sf.regions.size(), 3u);
    const SfRegion& a = sf.regions[0];
    EXPECT_EQ(a.start, 110u);
    EXPECT_EQ(a.end, 295u);  // 299 + 1 - 5
    EXPECT_EQ(a.loopStart, 152u);
    EXPECT_EQ(a.loopEnd, 246u);  // 249 - 3
    EXPECT_EQ(a.loopMode, 3);
    EXPECT_EQ(a.rootKey, 64.0f);
    EXPECT_EQ(a.sampleRate, 44100.0f);
    const SfRegion& c = sf.regions[1];
    EXPECT_EQ(c.loopMode, 1);
    EXPECT_EQ(c.rootKey, 50.0f);
    EXPECT_EQ(c.loopStart, 157u);
    // Modes 2 loop like 1; the key range after the terminating generator is not read.
    EXPECT_EQ(sf.regions[2].loopMode, 1);
    EXPECT_EQ(sf.regions[2].keyHi, 127);

    b.insts[0].zones = {Sf2Zone{{{53, 1}}}};
    ASSERT_TRUE(load(buildSoundFont(b), sf));
    EXPECT_EQ(sf.regions[0].rootKey, 72.0f);
}

TEST(SoundFont, PicksTheClosestCentreAndMatchesVelocity) {
    SoundFont sf;
    sf.regions = {regionOver(48, 72), regionOver(56, 62), regionOver(58, 62), regionOver(0, 10)};
    sf.regions[3].presetIndex = 1;
    EXPECT_EQ(sf2PickRegion(sf, -1, 60, 100), &sf.regions[0]);  // 0 against 1
    EXPECT_EQ(sf2PickRegion(sf, -1, 59, 100), &sf.regions[1]);  // distances 1, 0, 1
    EXPECT_EQ(sf2PickRegion(sf, 0, 61, 100), &sf.regions[0]);   // ties go to the earliest
    EXPECT_EQ(sf2PickRegion(sf, -1, 60, 0), nullptr);           // velocity ranges start at 1
    EXPECT_EQ(sf2PickRegion(sf, 1, 60, 100), nullptr);
    EXPECT_EQ(sf2PickRegion(sf, 1, 5, 100), &sf.regions[3]);
    EXPECT_EQ(sf2PickRegion(sf, -1, 127, 127), nullptr);
}

TEST(SoundFont, ReadsForwardLoopedAndBackAndForth) {
    // No loop: the position advances before the first read and the sample ends.
    EXPECT_EQ(readRamp(0, 0, 0, 50), std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Forward loop over [2, 6): wraps back to 2.
    EXPECT_EQ(readRamp(1, 2, 6, 10), std::vector<float>({1, 2, 3, 4, 5, 2, 3, 4, 5, 2}));
    // Back-and-forth over [2, 6): reflects at both ends.
    EXPECT_EQ(readRamp(3, 2, 6, 12), std::vector<float>({1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 3, 4}));
    // A loop outside the sample is ignored.
    EXPECT_EQ(readRamp(1, 4, 20, 50).size(), 9u);
    // Interpolation between values, and the last pair past the end - 1.
    const std::vector<float> half = readRamp(0, 0, 0, 50, 0.5);
    EXPECT_FLOAT_EQ(half[0], 0.5f);
    EXPECT_FLOAT_EQ(half.back(), 9.5f);
    double pos = 0;
    int dir = 1;
    float v = -1;
    EXPECT_FALSE(sf2ReadFrameSpec(nullptr, 0, 0, 10, 0, 0, 0, pos, dir, 1, v));
    const float one[1] = {0.25f};
    pos = 0;
    EXPECT_TRUE(sf2ReadFrameSpec(one, 1, 0, 1, 0, 0, 0, pos, dir, 0.5, v));
    EXPECT_EQ(v, 0.25f);
}

TEST(SoundFont, FileLoadingSetsTheNameAndReportsFileErrors) {
    const std::string dir = std::filesystem::temp_directory_path() / "sf2_load_test";
    std::filesystem::create_directories(dir);
    const Bytes b = buildSoundFont(testSoundFontBuild());
    const std::string path = dir + "/My Bank.sf2";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    SoundFont sf;
    char msg[512];
    ASSERT_TRUE(sf2Load(path, sf, msg, sizeof msg)) << msg;
    EXPECT_EQ(sf.name, "My Bank");

    EXPECT_FALSE(sf2Load(dir + "/missing.sf2", sf, msg, sizeof msg));
    EXPECT_EQ(std::string(msg), "Cannot open '" + dir + "/missing.sf2'");
    const std::string empty = dir + "/empty.sf2";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    EXPECT_FALSE(sf2Load(empty, sf, msg, sizeof msg));
    EXPECT_STREQ(msg, "SoundFont file is empty");
    EXPECT_EQ(sf.name, "My Bank");  // a failed load leaves the bank alone
    std::filesystem::remove_all(dir);
}

TEST(SoundFont, GeneralMidiBankLoadsAndPlays) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    SoundFont sf;
    char msg[512];
    ASSERT_TRUE(sf2Load(kTimGM, sf, msg, sizeof msg)) << msg;
    EXPECT_EQ(sf.name, "TimGM6mb");
    EXPECT_GE(sf.presetCount, 128);
    EXPECT_GT(sf.regions.size(), 200u);
    std::printf("TimGM6mb: %d presets, %zu regions, %d skipped, %zu pool values\n", sf.presetCount,
                sf.regions.size(), sf.skipped, sf.samples.size());
    for (const SfRegion& r : sf.regions) {
        ASSERT_LE(r.end, sf.samples.size());
        ASSERT_LT(r.start, r.end);
    }
    auto presetOf = [&](int bank, int number) {
        for (const SfRegion& r : sf.regions)
            if (r.bank == bank && r.presetNumber == number) return r.presetIndex;
        return -1;
    };
    struct Note {
        int bank, number, key;
    } const notes[] = {{0, 0, 60}, {0, 48, 67}, {128, 0, 38}};  // piano, strings, a drum kit's snare
    for (const Note& n : notes) {
        const int preset = presetOf(n.bank, n.number);
        ASSERT_GE(preset, 0) << n.bank << ":" << n.number;
        const SfRegion* r = sf2PickRegion(sf, preset, n.key, 100);
        ASSERT_NE(r, nullptr) << n.number;
        std::vector<float> out;
        sf2RenderNote(sf, *r, n.key, 0.8f, 0.5f, 44100, out);
        ASSERT_EQ(out.size(), 22050u);
        double sum = 0;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            sum += double(v) * v;
        }
        EXPECT_GT(std::sqrt(sum / double(out.size())), 0.005) << r->name;
    }
}

TEST(SoundFont, OverlappingZoneListsStayBounded) {
    // Instruments whose bag ranges all overlap one long bag list: half of
    // them would span 20,000 zones each, 80 million zones in all.
    Bytes inst, ibag;
    for (int i = 0; i < 8000; ++i) {
        putName(inst, "I");
        put16(inst, i % 2 ? 65535 : 0);
    }
    for (int i = 0; i < 20000; ++i) put32(ibag, i % 2);  // even zones hold generator 0, the sample id
    const Bytes sdta = riffList("sdta", {riffChunk("smpl", Bytes(800, 0))});
    Bytes pgen, pbag, phdr, shdr;
    putName(phdr, "P");
    put16(phdr, 0), put16(phdr, 0), put16(phdr, 0), put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
    putName(phdr, "EOP");
    put16(phdr, 0), put16(phdr, 0), put16(phdr, 1), put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
    put32(pbag, 0);
    put32(pbag, 1);
    put16(pgen, 41), put16(pgen, 0), put32(pgen, 0);
    putName(shdr, "s0");
    for (uint32_t v : {0u, 399u, 0u, 0u, 8000u}) put32(shdr, v);
    shdr.insert(shdr.end(), {60, 0, 0, 0, 1, 0});
    const Bytes pdta = riffList("pdta", {riffChunk("phdr", phdr), riffChunk("pbag", pbag), riffChunk("pgen", pgen),
                                         riffChunk("inst", inst), riffChunk("ibag", ibag),
                                         riffChunk("igen", Bytes{53, 0, 0, 0}), riffChunk("shdr", shdr)});
    Bytes body = sdta;
    body.insert(body.end(), pdta.begin(), pdta.end());
    body.insert(body.begin(), {'s', 'f', 'b', 'k'});
    SoundFont sf;
    std::string msg;
    ASSERT_TRUE(load(riffChunk("RIFF", body), sf, &msg)) << msg;
    EXPECT_GT(sf.regions.size(), 0u);
    EXPECT_LE(sf.regions.size(), size_t(1) << 18);
}
