// A SoundFont note as the bank shapes it, generator by generator, on tiny
// banks made here: envelopes, attenuation, filter, pitch, loops, layers,
// exclusive classes and the clamping of absurd values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/engine.h"
#include "instruments/sf_voice.h"
#include "instruments/soundfont_build.h"

using namespace qd;

namespace {

constexpr int kRate = 48000;

// Timecents of `sec` seconds.
uint16_t tc(double sec) { return uint16_t(int16_t(std::lround(1200.0 * std::log2(sec)))); }
uint16_t s16(int v) { return uint16_t(int16_t(v)); }

// One preset over one instrument zone playing a 48 kHz sample of `frames` values
// made by `value`, looped over [loopStart, loopEnd), root key 60.
SoundFont bank(std::vector<Sf2Gen> instGens, std::vector<Sf2Gen> presetGens = {}, double (*value)(int) = nullptr,
               uint32_t frames = 4800, uint32_t loopStart = 0, uint32_t loopEnd = 4800) {
    Sf2Build b;
    for (uint32_t k = 0; k < frames; ++k)
        b.pool.push_back(int16_t(std::lround(16384.0 * (value ? value(int(k)) : 1.0))));
    Sf2SampleHeader h;
    h.name = "s";
    h.end = frames;
    h.loopStart = loopStart;
    h.loopEnd = loopEnd;
    h.rate = kRate;
    b.samples = {h};
    std::vector<Sf2Gen> zone = instGens;
    if (std::none_of(zone.begin(), zone.end(), [](const Sf2Gen& g) { return g.op == 54; }))
        zone.push_back({54, 1});  // looped unless the test says otherwise
    zone.push_back({53, 0});
    b.insts = {{"I", {Sf2Zone{zone}}}};
    presetGens.push_back({41, 0});
    b.presets = {{"P", 0, 0, {Sf2Zone{presetGens}}}};
    const Bytes bytes = buildSoundFont(b);
    SoundFont sf;
    char msg[256];
    EXPECT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, sizeof msg)) << msg;
    return sf;
}

// The note rendered for `seconds`, note-off at `offSec`.
std::vector<float> play(const SoundFont& sf, double offSec, double seconds, int key = 60, int velocity = 127) {
    SfVoice v;
    sfVoiceStart(v, sf, 0, key, velocity, kRate);
    sfVoiceNoteOff(v, int64_t(offSec * kRate));
    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    sfVoiceRender(v, out.data(), int(out.size()), 1.0f);
    return out;
}

double db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }
double at(const std::vector<float>& out, double sec) { return out[size_t(sec * kRate)]; }
// The level at `sec` relative to the note's peak, in dB.
double levelDb(const std::vector<float>& out, double sec) {
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    return db(std::fabs(at(out, sec))) - db(peak);
}
double rms(const std::vector<float>& out, double from, double to) {
    double sum = 0;
    const size_t a = size_t(from * kRate), b = size_t(to * kRate);
    for (size_t i = a; i < b; ++i) sum += double(out[i]) * out[i];
    return std::sqrt(sum / double(b - a));
}
double sine1k(int k) { return std::sin(2 * M_PI * 1000.0 * k / kRate); }
double sine4k(int k) { return std::sin(2 * M_PI * 4000.0 * k / kRate); }

}  // namespace

TEST(SfVoice, VolumeEnvelopeAttackDecaySustainRelease) {
    // Attack 100 ms, hold 50 ms, decay 1 s for 96 dB to a sustain 20 dB down, release 0.5 s.
    const SoundFont sf = bank({{34, tc(0.1)}, {35, tc(0.05)}, {36, tc(1.0)}, {37, 200}, {38, tc(0.5)}});
    const std::vector<float> out = play(sf, 1.0, 1.6);
    EXPECT_NEAR(at(out, 0.05) / at(out, 0.12), 0.5, 0.01);          // the attack rises linearly
    EXPECT_NEAR(levelDb(out, 0.12), 0.0, 0.05);                     // the peak, held
    EXPECT_NEAR(levelDb(out, 0.15 + 0.1), -9.6, 0.2);               // 96 dB per second of decay
    EXPECT_NEAR(levelDb(out, 0.6), -20.0, 0.05);                    // the sustain level
    EXPECT_NEAR(levelDb(out, 1.0 + 0.25), -20.0 - 48.0, 0.5);       // 96 dB per release time
    EXPECT_EQ(at(out, 1.0 + 0.5 * 76 / 96 + 0.01), 0.0);            // over at -96 dB

    // Key scaling: 100 timecents per key, key 72 halves the decay (and so the time to the sustain).
    // The decay starts after the default delay, attack and hold (2^-10 s each).
    const SoundFont scaled = bank({{36, tc(1.0)}, {37, 400}, {40, 100}});
    const std::vector<float> high = play(scaled, 2.0, 1.0, 72), low = play(scaled, 2.0, 1.0, 60);
    const double start = 3.0 / 1024;
    EXPECT_NEAR(levelDb(high, start + 0.2), -38.4, 0.1);
    EXPECT_NEAR(levelDb(low, start + 0.2), -19.2, 0.1);
}

TEST(SfVoice, AttenuationVelocityAndPresetOffsetsAdd) {
    const SoundFont plain = bank({});
    // 100 + 60 cB from the preset, at 0.4 cB a unit as the format's hardware counts them.
    const SoundFont quieter = bank({{48, 100}}, {{48, 60}});
    const double full = rms(play(plain, 1, 0.5), 0.1, 0.4);
    EXPECT_NEAR(db(rms(play(quieter, 1, 0.5), 0.1, 0.4)) - db(full), -6.4, 0.05);
    // The default velocity modulator: 40 log10(127 / v) dB.
    EXPECT_NEAR(db(rms(play(plain, 1, 0.5, 60, 64), 0.1, 0.4)) - db(full), -40.0 * std::log10(127.0 / 64), 0.05);
}

TEST(SfVoice, LowPassFilterIsThreeDbDownAtItsCutoff) {
    const uint16_t fc1k = uint16_t(std::lround(1200.0 * std::log2(1000.0 / 8.176)));
    const SoundFont open1k = bank({}, {}, sine1k), filtered1k = bank({{8, fc1k}}, {}, sine1k);
    const SoundFont open4k = bank({}, {}, sine4k), filtered4k = bank({{8, fc1k}}, {}, sine4k);
    const double at1k = db(rms(play(filtered1k, 1, 0.5), 0.2, 0.4)) - db(rms(play(open1k, 1, 0.5), 0.2, 0.4));
    const double at4k = db(rms(play(filtered4k, 1, 0.5), 0.2, 0.4)) - db(rms(play(open4k, 1, 0.5), 0.2, 0.4));
    EXPECT_NEAR(at1k, -3.0, 0.2);
    EXPECT_NEAR(at4k, -24.0, 1.5);  // two octaves up: 12 dB per octave
}

TEST(SfVoice, FilterResonanceLowersThePassBandByHalfOfIt) {
    // 20 dB of resonance at 1 kHz: the pass band (250 Hz, where the peak still adds
    // 0.55 dB) 10 dB down, the cutoff 17 dB above it; the same 10 dB with the filter open.
    const uint16_t fc1k = uint16_t(std::lround(1200.0 * std::log2(1000.0 / 8.176)));
    auto sine250 = [](int k) { return std::sin(2 * M_PI * 250.0 * k / kRate); };
    struct Case {
        double (*value)(int);
        std::vector<Sf2Gen> gens;
        double db;
    } cases[] = {{sine250, {{8, fc1k}, {9, 200}}, -10.0 + 0.55},
                 {sine1k, {{8, fc1k}, {9, 200}}, -10.0 + 17.0},
                 {sine1k, {{9, 200}}, -10.0}};
    for (const Case& c : cases) {
        const double open = rms(play(bank({}, {}, c.value), 1, 0.5), 0.2, 0.4);
        EXPECT_NEAR(db(rms(play(bank(c.gens, {}, c.value), 1, 0.5), 0.2, 0.4)) - db(open), c.db, 0.3) << c.db;
    }
}

TEST(SfVoice, ModulationEnvelopeBendsThePitch) {
    // An octave up at the envelope's peak (sustain at the peak), reached after 10 ms.
    const SoundFont sf = bank({{7, 1200}, {26, tc(0.01)}}, {}, sine1k);
    const std::vector<float> out = play(sf, 1, 0.5);
    int crossings = 0;
    for (size_t i = size_t(0.1 * kRate); i < size_t(0.3 * kRate); ++i) crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings / 0.2, 2000.0, 10.0);
}

TEST(SfVoice, ModulationEnvelopeAttackIsConvex) {
    // An octave at the peak, reached after 320 ms: the attack's convex curve is half
    // way up after 1/16 of it, so 20..40 ms in (1/16..1/8) the tone is about 1483 Hz
    // on average; a straight rise of the cents would still be near 1067 Hz.
    const SoundFont sf = bank({{7, 1200}, {26, tc(0.32)}}, {}, sine1k);
    const std::vector<float> out = play(sf, 1, 0.5);
    int crossings = 0;
    for (size_t i = size_t(0.02 * kRate); i < size_t(0.04 * kRate); ++i) crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings / 0.02, 1483.0, 60.0);
}

TEST(SfVoice, LfosSwingPitchAndLowerTheVolume) {
    // 2 Hz triangles from 0, up first: the peak at 125 ms, the trough at 375 ms.
    const uint16_t hz2 = s16(-2438);
    auto hzIn = [](const std::vector<float>& out, double from) {
        int crossings = 0;
        for (size_t i = size_t(from * kRate); i < size_t((from + 0.05) * kRate); ++i)
            crossings += out[i - 1] < 0 && out[i] >= 0;
        return crossings / 0.05;
    };
    struct Case {
        std::vector<Sf2Gen> gens;
        double peakHz, troughHz;  // means over 100..150 ms and 350..400 ms
    } cases[] = {
        {{{6, 1200}, {24, hz2}}, 1867.6, 536.3},               // vibrato LFO, an octave each way
        {{{5, 1200}, {22, hz2}}, 1867.6, 536.3},               // modulation LFO, likewise
        {{{6, 1200}, {24, hz2}, {23, tc(0.5)}}, 1000, 1000},   // still in its delay
    };
    for (const Case& c : cases) {
        const std::vector<float> out = play(bank(c.gens, {}, sine1k), 1, 0.5);
        EXPECT_NEAR(hzIn(out, 0.10), c.peakHz, 30.0) << c.gens[0].op;
        EXPECT_NEAR(hzIn(out, 0.35), c.troughHz, 30.0) << c.gens[0].op;
    }
    // Tremolo of 6 dB: the upper half of the swing leaves the volume, the lower one lowers it.
    const std::vector<float> plain = play(bank({}, {}, sine1k), 1, 0.5);
    const std::vector<float> tremolo = play(bank({{13, 60}, {22, hz2}}, {}, sine1k), 1, 0.5);
    EXPECT_NEAR(db(rms(tremolo, 0.10, 0.15)) - db(rms(plain, 0.10, 0.15)), 0.0, 0.05);
    EXPECT_NEAR(db(rms(tremolo, 0.35, 0.40)) - db(rms(plain, 0.35, 0.40)), -5.39, 0.1);
}

TEST(SfVoice, SampleModesLoopUntilReleaseOrThroughIt) {
    // 100 ms of sample looped over its middle, a release of 8 s.
    struct Case {
        uint16_t modes;
        bool soundsAfter;  // still sounding 0.3 s after the note-off
    } cases[] = {{1, true}, {3, false}, {0, false}};
    for (const Case& c : cases) {
        const SoundFont sf = bank({{38, tc(8.0)}, {54, c.modes}}, {}, nullptr, 4800, 1000, 3800);
        const std::vector<float> out = play(sf, 0.5, 1.0);
        EXPECT_EQ(std::fabs(at(out, 0.8)) > 0.01, c.soundsAfter) << c.modes;
        if (c.modes == 3) EXPECT_GT(std::fabs(at(out, 0.5 + 0.01)), 0.01);  // on through the sample's end
    }
}

TEST(SfVoice, ExclusiveClassCutsTheSoundingNote) {
    const SoundFont sf = bank({{57, 1}, {38, tc(2.0)}});
    // Offline: cut 0.2 s in, silent 20 ms later despite a 2 s release.
    std::vector<float> cut, whole;
    sfRenderNote(sf, 0, 60, 1.0f, 1.0f, 0.5f, kRate, cut, size_t(kRate), int64_t(0.2 * kRate));
    sfRenderNote(sf, 0, 60, 1.0f, 1.0f, 0.5f, kRate, whole, size_t(kRate));
    EXPECT_LT(cut.size(), size_t(0.22 * kRate));
    EXPECT_GT(whole.size(), size_t(0.9 * kRate));
    EXPECT_EQ(sfNoteExclusiveClass(sf, 0, 60, 100), 1);
    // Live: a second note of the class cuts the first on the same track only.
    AudioEngine engine;
    engine.runWithoutDevice();
    engine.playSf2Note(1, sf, 0, 60, 1.0f, 1.0f, 0);
    engine.playSf2Note(2, sf, 0, 60, 1.0f, 1.0f, 0);
    engine.playSf2Note(1, sf, 0, 62, 1.0f, 1.0f, 0);
    ASSERT_EQ(engine.midiVoices.size(), 3u);
    EXPECT_TRUE(engine.midiVoices[0].sf.released);
    EXPECT_FALSE(engine.midiVoices[1].sf.released);
    EXPECT_FALSE(engine.midiVoices[2].sf.released);
}

TEST(SfVoice, LayeredPresetSoundsEveryMatchingRegion) {
    Sf2Build b = testSoundFontBuild();
    b.samples[1].type = 1;
    b.insts = {{"A", {Sf2Zone{{{53, 0}}}}}, {"B", {Sf2Zone{{{53, 1}}}}}};
    b.presets = {{"Layers", 0, 0, {Sf2Zone{{{41, 0}}}, Sf2Zone{{{41, 1}}}}}};
    const Bytes bytes = buildSoundFont(b);
    SoundFont sf;
    char msg[256];
    ASSERT_TRUE(sf2LoadMemory(bytes.data(), bytes.size(), sf, msg, sizeof msg)) << msg;
    SfVoice v;
    sfVoiceStart(v, sf, 0, 60, 100, kRate);
    EXPECT_EQ(v.count, 2);
}

TEST(SfVoice, AbsurdGeneratorValuesAreClampedToTheFormatsRanges) {
    const SoundFont sf = bank({{34, s16(32767)}, {8, 0}, {9, s16(30000)}, {48, s16(-5000)}, {17, s16(30000)},
                               {37, s16(-100)}, {29, 5000}, {7, s16(-32768)}, {57, 9999}, {40, s16(20000)}},
                              {{34, s16(32767)}, {57, 3}});
    ASSERT_EQ(sf.regions.size(), 1u);
    const SfShape& s = sf.regions[0].shape;
    EXPECT_EQ(s.volAttack, 8000);
    EXPECT_EQ(s.filterFc, 1500);
    EXPECT_EQ(s.filterQ, 960);
    EXPECT_EQ(s.attenuation, 0);
    EXPECT_EQ(s.pan, 500);
    EXPECT_EQ(s.volSustain, 0);
    EXPECT_EQ(s.modSustain, 1000);
    EXPECT_EQ(s.modEnvToPitch, -12000);
    EXPECT_EQ(s.exclusiveClass, 127);  // the preset's class is not added
    EXPECT_EQ(s.keyToVolDecay, 1200);
    const SoundFont lfos = bank({{13, s16(-2000)}, {22, s16(9000)}, {21, s16(-20000)}, {6, s16(20000)}});
    ASSERT_EQ(lfos.regions.size(), 1u);
    EXPECT_EQ(lfos.regions[0].shape.modLfoToVolume, -960);
    EXPECT_EQ(lfos.regions[0].shape.modLfoFreq, 4500);
    EXPECT_EQ(lfos.regions[0].shape.modLfoDelay, -12000);
    EXPECT_EQ(lfos.regions[0].shape.vibLfoToPitch, 12000);
    // And such notes still play finite values and end, a tuning far beyond any ratio too.
    const SoundFont detuned = bank({{51, s16(32767)}, {52, s16(32767)}, {56, 1200}}, {{51, s16(32767)}});
    for (const SoundFont* b : {&sf, &detuned}) {
        std::vector<float> out;
        sfRenderNote(*b, 0, 127, 1.0f, 1.0f, 0.1f, kRate, out, size_t(kRate));
        for (float x : out) ASSERT_TRUE(std::isfinite(x));
    }
}

namespace {

double chord(int k) { return 0.5 * sine1k(k) + 0.3 * sine4k(k) + 0.2 * std::sin(2 * M_PI * 11000.0 * k / kRate); }

// The value the sample pool gives at index j for a layer looping over its region's loop.
float looped(const SoundFont& sf, const SfRegion& r, int64_t j) {
    if (j >= int64_t(r.loopEnd)) j = int64_t(r.loopStart) + (j - int64_t(r.loopStart)) % int64_t(r.loopEnd - r.loopStart);
    return sf.samples[size_t(std::max<int64_t>(j, r.start))];
}

}  // namespace

TEST(SfVoice, SteadyNotesReadTheSampleAsAFrameByFrameCubicDoes) {
    // A fifth above the root over a looped sample, the envelope at full level: every
    // frame is the 4-point cubic at the position step after step reaches, times the gain.
    const SoundFont sf = bank({}, {}, chord);
    SfVoice v;
    sfVoiceStart(v, sf, 0, 67, 127, kRate);
    const SfLayer l = v.layers[0];
    std::vector<float> out(size_t(kRate), 0.0f);
    sfVoiceRender(v, out.data(), int(out.size()), 1.0f);
    const SfRegion& r = *l.region;
    const float g = l.gain * l.mono * 1.0f;
    double pos = r.start;
    double worst = 0;
    for (size_t k = 0; k < out.size(); ++k, pos += l.step) {
        if (pos >= double(r.loopEnd)) pos = double(r.loopStart) + std::fmod(pos - double(r.loopStart), double(r.loopEnd - r.loopStart));
        if (k < 1000) continue;  // past the attack
        const int64_t j = int64_t(pos);
        const float x0 = looped(sf, r, j - 1), x1 = looped(sf, r, j), x2 = looped(sf, r, j + 1), x3 = looped(sf, r, j + 2);
        const double x = pos - double(j);
        const double want = x1 + 0.5 * x * (x2 - x0 + x * (2.0 * x0 - 5.0 * x1 + 4.0 * x2 - x3 + x * (3.0 * (x1 - x2) + x3 - x0)));
        worst = std::max(worst, std::fabs(double(out[k]) - want * g));
    }
    EXPECT_LT(db(worst), -120.0);
}

TEST(SfVoice, BlocksOfAnySizeRenderTheSameSamples) {
    // Pitch and cutoff swept by the modulation envelope, a short loop, a release:
    // the note cut into blocks of any size is the note rendered at once.
    const SoundFont sf = bank({{7, 700}, {11, s16(-2400)}, {8, 9000}, {9, 120}, {26, tc(0.05)}, {28, tc(0.3)}, {29, 300},
                               {38, tc(0.2)}},
                              {}, chord, 4800, 4000, 4400);
    const std::vector<float> whole = play(sf, 0.4, 0.8, 64, 100);
    for (int block : {1, 7, 31, 32, 33, 100, 1024}) {
        SfVoice v;
        sfVoiceStart(v, sf, 0, 64, 100, kRate);
        sfVoiceNoteOff(v, int64_t(0.4 * kRate));
        std::vector<float> out(whole.size(), 0.0f);
        for (size_t f = 0; f < out.size(); f += size_t(block))
            sfVoiceRender(v, out.data() + f, int(std::min(out.size() - f, size_t(block))), 1.0f);
        size_t same = 0;
        while (same < out.size() && out[same] == whole[same]) ++same;
        EXPECT_EQ(same, out.size()) << "blocks of " << block;
    }
}

TEST(SfVoice, LowPassStaysWithinRoundingOfItsBiquad) {
    // The layer's filter over a chord at full scale, in uneven pieces, against the
    // biquad in transposed direct form computed frame by frame in float and exactly
    // (in double): from a low cutoff to a high one, without and with a strong
    // resonance. It is as close to the exact filter as the float biquad is (whose
    // own rounding grows where the poles crowd near 1), and never far from it.
    struct Case {
        int cents, q;
    } cases[] = {{1500, 0}, {4000, 0}, {6000, 100}, {9000, 0}, {9000, 400}, {12000, 200}, {13000, 960}};
    for (const Case& c : cases) {
        const SoundFont sf = bank({{8, uint16_t(c.cents)}, {9, uint16_t(c.q)}});
        SfVoice v;
        sfVoiceStart(v, sf, 0, 60, 127, kRate);
        SfLayer l = v.layers[0];
        ASSERT_TRUE(l.filtered) << c.cents;
        std::vector<float> y(kRate);
        for (size_t k = 0; k < y.size(); ++k) y[k] = float(chord(int(k)));
        for (size_t k = 0, piece = 1; k < y.size(); k += piece, piece = piece % 32 + 5)
            sfLayerLowPass(l, y.data() + k, int(std::min(piece, y.size() - k)));
        float z1 = 0, z2 = 0;
        double e1 = 0, e2 = 0, offExact = 0, floatOffExact = 0, offFloat = 0;
        for (size_t k = 0; k < y.size(); ++k) {
            const float x = float(chord(int(k)));
            const float o = l.b0 * x + z1;
            z1 = (l.b1 * x + z2) - l.a1 * o;
            z2 = l.b2 * x - l.a2 * o;
            const double exact = l.b0 * double(x) + e1;
            e1 = (l.b1 * double(x) + e2) - l.a1 * exact;
            e2 = l.b2 * double(x) - l.a2 * exact;
            offExact = std::max(offExact, std::fabs(double(y[k]) - exact));
            floatOffExact = std::max(floatOffExact, std::fabs(double(o) - exact));
            offFloat = std::max(offFloat, std::fabs(double(y[k]) - double(o)));
        }
        EXPECT_LT(offExact, 2.0 * floatOffExact) << c.cents << " cents, Q " << c.q;
        EXPECT_LT(db(offFloat), -95.0) << c.cents << " cents, Q " << c.q;  // the chord peaks at 0 dB
    }
}
