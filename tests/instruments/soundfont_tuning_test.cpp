// SoundFont notes sound at the pitch the bank asks for: the sample header's
// pitch correction and the coarse tune, fine tune and scale tuning generators
// (instrument and preset level) move the playback step; a bank without them
// plays exactly as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/soundfont.h"
#include "instruments/soundfont_build.h"

using namespace qd;

namespace {

constexpr int kRate = 44100;
constexpr double kToneHz = 441.0;  // 100 samples a period at 44100 Hz
constexpr int kRoot = 69;

uint16_t amount(int v) { return uint16_t(int16_t(v)); }

// One looped sine sample of 44 whole periods, recorded at key 69, reached
// through one instrument zone and one preset zone.
Sf2Build sineBank(int8_t correction, std::vector<Sf2Gen> instGens, std::vector<Sf2Gen> presetGens,
                  std::vector<Sf2Gen> instGlobal = {}) {
    Sf2Build b;
    const int n = 4400;
    for (int k = 0; k < n; ++k)
        b.pool.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * kToneHz * k / kRate))));
    Sf2SampleHeader h;
    h.name = "sine";
    h.start = 0;
    h.end = n - 1;
    h.loopStart = 0;
    h.loopEnd = n;  // the first point after the loop
    h.rate = kRate;
    h.pitch = kRoot;
    h.correction = correction;
    h.type = 1;
    b.samples = {h};
    instGens.push_back({54, 1});  // loop
    instGens.push_back({53, 0});  // the sample id comes last
    Sf2Inst inst{"Sine", {}};
    if (!instGlobal.empty()) inst.zones.push_back(Sf2Zone{instGlobal});
    inst.zones.push_back(Sf2Zone{instGens});
    b.insts = {inst};
    presetGens.push_back({41, 0});
    b.presets = {{"Sine", 0, 0, {Sf2Zone{presetGens}}}};
    return b;
}

SoundFont loadBank(const Sf2Build& b) {
    SoundFont sf;
    char msg[256] = "";
    const Bytes bytes = buildSoundFont(b);
    EXPECT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, sizeof msg)) << msg;
    return sf;
}

std::vector<float> renderKey(const SoundFont& sf, int key, int rate = kRate, float seconds = 1.0f) {
    std::vector<float> out;
    const SfRegion* r = sf2PickRegion(sf, 0, key, 100);
    EXPECT_NE(r, nullptr);
    if (r) sf2RenderNote(sf, *r, key, 0.8f, seconds, rate, out);
    return out;
}

// Frequency from the rising zero crossings (linearly interpolated) of the
// steady part of a rendered note.
double measuredHz(const std::vector<float>& v) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = size_t(0.02 * kRate); i + 1 < size_t(0.9 * kRate) && i + 1 < v.size(); ++i) {
        if (v[i] < 0 && v[i + 1] >= 0) {
            const double at = double(i) + double(-v[i]) / double(v[i + 1] - v[i]);
            if (first < 0) first = at;
            last = at;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * double(kRate) / (last - first) : 0.0;
}

double centsBetween(double hz, double refHz) { return 1200.0 * std::log2(hz / refHz); }

uint64_t fnv(const std::vector<float>& v, uint64_t h = 1469598103934665603ull) {
    for (float f : v) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

struct TuneCase {
    const char* what;
    int8_t correction;
    std::vector<Sf2Gen> inst, preset, instGlobal;
    int key;
    double cents;  // expected offset from the recorded tone at key 69
};

}  // namespace

TEST(SoundFontTuning, NotesSoundWithinFiveCentsOfTheirTunedPitch) {
    const std::vector<TuneCase> cases = {
        {"no tuning", 0, {}, {}, {}, 69, 0},
        {"no tuning an octave up", 0, {}, {}, {}, 81, 1200},
        {"pitch correction only", -30, {}, {}, {}, 69, -30},
        {"coarse tune", 0, {{51, amount(2)}}, {}, {}, 69, 200},
        {"fine tune", 0, {{52, amount(-40)}}, {}, {}, 69, -40},
        {"scale tuning 50", 0, {{56, amount(50)}}, {}, {}, 81, 600},
        {"scale tuning 0", 0, {{56, amount(0)}}, {}, {}, 57, 0},
        {"preset tuning adds to the instrument's",
         20, {{51, amount(-1)}, {52, amount(15)}}, {{51, amount(1)}, {52, amount(10)}}, {}, 69, 45},
        {"instrument global zone as default", 0, {}, {}, {{52, amount(25)}}, 69, 25},
        {"local zone overrides the global one", 0, {{52, amount(-10)}}, {}, {{52, amount(25)}}, 69, -10},
    };
    for (const TuneCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundFont sf = loadBank(sineBank(c.correction, c.inst, c.preset, c.instGlobal));
        ASSERT_EQ(sf.regions.size(), 1u);
        const double hz = measuredHz(renderKey(sf, c.key));
        ASSERT_GT(hz, 0);
        EXPECT_NEAR(centsBetween(hz, kToneHz), c.cents, 5.0) << hz << " Hz";
    }
}

// A bank without tuning renders the same bits as before tuning was applied
// (hashes taken from the renderer that ignored the tuning fields).
TEST(SoundFontTuning, UntunedBanksRenderUnchangedBitForBit) {
    const SoundFont sine = loadBank(sineBank(0, {}, {}));
    uint64_t h = 1469598103934665603ull;
    for (int key : {40, 60, 69, 70, 93}) h = fnv(renderKey(sine, key, kRate, 0.3f), h);
    const SoundFont small = loadBank(testSoundFontBuild());
    for (int key : {48, 60, 61, 72}) {
        std::vector<float> out;
        sf2RenderNote(small, small.regions[0], key, 0.7f, 0.2f, 8000, out);
        h = fnv(out, h);
    }
    EXPECT_EQ(h, 5629618585570707602ull);
}

// A loop is loopEnd - loopStart points long: a loop of exactly one period keeps the
// recorded pitch (one point more would flatten it by 17 cents).
TEST(SoundFontTuning, OnePeriodLoopKeepsThePitch) {
    Sf2Build b = sineBank(0, {}, {});
    b.samples[0].loopStart = 1000;
    b.samples[0].loopEnd = 1100;  // one 100-point period
    const SoundFont sf = loadBank(b);
    ASSERT_EQ(sf.regions.size(), 1u);
    EXPECT_EQ(sf.regions[0].loopEnd - sf.regions[0].loopStart, 100u);
    const double hz = measuredHz(renderKey(sf, kRoot));
    EXPECT_NEAR(centsBetween(hz, kToneHz), 0.0, 1.0) << hz << " Hz";
}

// Only a first zone without a sample is global: a first zone that plays a sample
// lends its root key, loop mode and offsets to no other zone.
TEST(SoundFontTuning, FirstZoneWithASampleIsNotGlobal) {
    Sf2Build b = sineBank(0, {}, {});
    // Keys 0-59 play the sine with root 57 and no loop; the sine's own zone covers the rest.
    b.insts[0].zones.insert(b.insts[0].zones.begin(),
                            Sf2Zone{{{43, 0x3B00}, {58, 57}, {54, 0}, {53, 0}}});
    const SoundFont sf = loadBank(b);
    ASSERT_EQ(sf.regions.size(), 2u);
    EXPECT_EQ(sf.regions[0].rootKey, 57.0f);
    EXPECT_EQ(sf.regions[1].rootKey, float(kRoot));
    EXPECT_EQ(sf.regions[1].loopMode, 1);
    const double hz = measuredHz(renderKey(sf, kRoot));
    EXPECT_NEAR(centsBetween(hz, kToneHz), 0.0, 5.0) << hz << " Hz";
}
