// Real files from the command-line encoders decode with their length and pitch,
// and broken ones fail cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "audio/sample_loader.h"
#include "support/wav.h"

using namespace qdtest;

namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kFrames = kRate * 6;  // six seconds of 220 Hz, stereo
constexpr size_t kPoolFrames = 44100 * 6;

// One folder of encoded tones shared by the tests of this file.
struct Encoded {
    TempDir dir;
    std::string wav, wave, flac, mp3, ogg;
    bool ok = false;
    Encoded() {
        wav = dir.file("tone.wav");
        wave = dir.file("tone.wave");
        flac = dir.file("tone.flac");
        mp3 = dir.file("tone.mp3");
        ogg = dir.file("tone.ogg");
        if (!writeWav(wav, WavSpec{kRate, 2, 16, false, false}, sineFrames(220, kRate, kFrames, 2))) return;
        std::error_code ec;
        std::filesystem::copy_file(wav, wave, ec);
        ok = !ec && run("flac -s -f -o '" + flac + "' '" + wav + "'") &&
             run("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'") &&
             run("oggenc -Q -q 5 -o '" + ogg + "' '" + wav + "'");
    }
    static bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
};

const Encoded& encoded() {
    static Encoded e;
    return e;
}

bool load(const std::string& path, qd::Sample& s, std::string& err) {
    char buf[256];
    bool ok = qd::loadAudioFile(path.c_str(), s, buf, sizeof buf);
    err = buf;
    return ok;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return b;
}

std::vector<uint8_t> pseudoRandom(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& c : b) {
        seed = seed * 1664525u + 1013904223u;
        c = uint8_t(seed >> 24);
    }
    return b;
}

}  // namespace

TEST(SampleFormats, EveryExtensionDecodesARealFile) {
    const Encoded& e = encoded();
    ASSERT_TRUE(e.ok) << "flac, lame and oggenc are needed (scripts/setup.sh installs them)";
    // MP3 too: the decoder drops the encoder's delay and padding (gapless).
    for (const std::string* path : {&e.wav, &e.wave, &e.flac, &e.mp3, &e.ogg}) {
        qd::Sample s;
        std::string err;
        ASSERT_TRUE(load(*path, s, err)) << *path << ": " << err;
        EXPECT_EQ(s.name, "tone");
        EXPECT_EQ(s.rate, 44100u);
        EXPECT_NEAR(double(s.data.size()), double(kPoolFrames), 1.0) << *path;
        EXPECT_NEAR(crossings(s.data), 220 * 6, 2) << *path;
        float peak = 0;
        for (float v : s.data) peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.5f, 0.05f) << *path;
        EXPECT_EQ(s.mips.size(), 7u);
    }
}

TEST(SampleFormats, BrokenCompressedFilesFail) {
    const Encoded& e = encoded();
    ASSERT_TRUE(e.ok);
    const std::vector<uint8_t> flac = readAll(e.flac), mp3 = readAll(e.mp3), ogg = readAll(e.ogg);
    auto headThen = [](const std::vector<uint8_t>& file, size_t keep, const std::vector<uint8_t>& tail) {
        std::vector<uint8_t> b(file.begin(), file.begin() + long(std::min(keep, file.size())));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const std::vector<uint8_t> junk = pseudoRandom(20000, 99);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.flac", {}},
        {"cut.flac", headThen(flac, 20, {})},
        {"streaminfo-then-garbage.flac", headThen(flac, 42, junk)},
        {"empty.mp3", {}},
        {"garbage.mp3", junk},
        {"empty.ogg", {}},
        {"cut.ogg", headThen(ogg, 100, {})},
        {"first-page-then-garbage.ogg", headThen(ogg, 58, junk)},
        {"mp3-inside.ogg", mp3},
        {"ogg-inside.flac", ogg},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string p = dir.file(c.name);
        ASSERT_TRUE(writeFile(p, c.bytes));
        qd::Sample s;
        std::string err;
        EXPECT_FALSE(load(p, s, err)) << c.name;
        EXPECT_EQ(err, "Cannot open/decode '" + p + "'") << c.name;
    }
}

TEST(SampleFormats, TruncatedCompressedFilesKeepWhatDecodes) {
    const Encoded& e = encoded();
    ASSERT_TRUE(e.ok);
    TempDir dir;
    for (const std::string* src : {&e.flac, &e.mp3, &e.ogg}) {
        std::vector<uint8_t> b = readAll(*src);
        b.resize(b.size() / 2);
        std::string p = dir.file("half" + std::filesystem::path(*src).extension().string());
        ASSERT_TRUE(writeFile(p, b));
        qd::Sample s;
        std::string err;
        ASSERT_TRUE(load(p, s, err)) << p << ": " << err;
        // The headers take a share of the bytes, so less than half the audio remains.
        EXPECT_GT(s.data.size(), kPoolFrames / 10) << p;
        EXPECT_LT(s.data.size(), kPoolFrames * 3 / 4) << p;
    }
}

TEST(SampleFormats, OggDecodedInStretchesEqualsOnePass) {
    const Encoded& e = encoded();
    ASSERT_TRUE(e.ok);
    // At the file's rate, in stretches side by side; resampled to the pool's in the
    // same pass, which the filter's reach keeps to one stretch: both equal one pass.
    for (bool toPool : {false, true}) {
        std::vector<float> whole;
        unsigned rate = 0;
        ASSERT_TRUE(qd::decodeOggMono(e.ogg.c_str(), 1, toPool, whole, rate));
        EXPECT_EQ(rate, kRate);
        EXPECT_EQ(whole.size(), toPool ? size_t(std::floor(kFrames * 44100.0 / kRate)) : kFrames);
        for (int parts : {2, 3, 7}) {
            std::vector<float> split;
            ASSERT_TRUE(qd::decodeOggMono(e.ogg.c_str(), parts, toPool, split, rate)) << parts;
            ASSERT_EQ(split.size(), whole.size()) << parts;
            EXPECT_TRUE(split == whole) << parts << " stretches differ from one pass";
        }
        if (toPool) {
            // The one pass gives what resampling the decoded file afterwards gives.
            std::vector<float> native;
            ASSERT_TRUE(qd::decodeOggMono(e.ogg.c_str(), 1, false, native, rate));
            EXPECT_TRUE(whole == qd::resampleToPool(native, rate));
        }
    }
    // A file cut short reports a length its pages no longer reach; it still decodes.
    std::vector<uint8_t> b = readAll(e.ogg);
    b.resize(b.size() * 2 / 3);
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("cut.ogg"), b));
    for (bool toPool : {false, true}) {
        std::vector<float> one, split;
        unsigned rate = 0;
        ASSERT_TRUE(qd::decodeOggMono(dir.file("cut.ogg").c_str(), 1, toPool, one, rate));
        ASSERT_TRUE(qd::decodeOggMono(dir.file("cut.ogg").c_str(), 3, toPool, split, rate));
        EXPECT_FALSE(one.empty());
        EXPECT_TRUE(split == one);
    }
}
