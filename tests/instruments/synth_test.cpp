#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/synth.h"

using namespace qd;

namespace {

std::vector<float> render(const char* bank, int program, int key, float vel, float dur, SynthParams p = {}) {
    std::vector<float> out;
    EXPECT_TRUE(synthRenderNote(bank, program, key, vel, dur, 44100, out, p));
    return out;
}

int crossings(const std::vector<float>& v, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to && i < v.size(); ++i)
        if (v[i - 1] <= 0 && v[i] > 0) ++n;
    return n;
}

}  // namespace

TEST(Synth, PluginTableAndBankLookups) {
    // The effect rows follow from the effects (FxRegistry.ThePluginList... in tests/audio/fx).
    EXPECT_STREQ(kInstrumentPlugins[0].id, "local.dazar");
    EXPECT_STREQ(kInstrumentPlugins[3].name, "Studio Instruments");
    ASSERT_EQ(kInstrumentPluginCount, 4);
    for (int i = 0; i < kInstrumentPluginCount; ++i) {
        EXPECT_EQ(kInstrumentPlugins[i].kind, qd::kPluginInstrument);
        EXPECT_EQ(kInstrumentPlugins[i].fx, -1);
        EXPECT_STREQ(kInstrumentPlugins[i].vendor, "Dorv");
    }
    struct {
        const char* name;
        int patch;
    } const names[] = {{"Dazar", 0}, {"Class", 1}, {"Mellow", 2}, {"Studio", 3},
                       {"studio", -1}, {"Dazar Pluck", -1}, {"", -1}, {"TimGM6mb", -1}};
    for (const auto& c : names) {
        EXPECT_EQ(synthPatchByName(c.name), c.patch) << c.name;
        EXPECT_EQ(isSynthPlugin(c.name), c.patch >= 0) << c.name;
    }
    EXPECT_EQ(synthPatchByName(nullptr), -1);
    EXPECT_FALSE(isSynthPlugin(nullptr));
    EXPECT_EQ(synthPatchByName(std::string("Mellow")), 2);

    const int counts[] = {10, 8, 3, 6, 0};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(synthProgramCount(p), counts[p]);
    EXPECT_EQ(synthProgramCount(-1), 0);
    EXPECT_STREQ(synthProgramName(0, 12), "Pluck");
    EXPECT_STREQ(synthProgramName(3, -1), "Concert Piano");
    EXPECT_STREQ(synthProgramName(1, 7), "Wide Analog Pad");
    EXPECT_STREQ(synthProgramName(2, 2), "Round Bass");
    EXPECT_EQ(synthProgramName(7, 0), nullptr);
    EXPECT_EQ(synthProgramName(-1, 0), nullptr);
}

TEST(Synth, EveryProgramRendersFiniteAudibleNotes) {
    for (int patch = 0; patch < 4; ++patch) {
        for (int prog = 0; prog < synthProgramCount(patch); ++prog) {
            std::vector<float> out = render(kSynthBankNames[patch], prog, 96, 0.8f, 0.25f);
            ASSERT_EQ(out.size(), 11025u);
            float peak = 0;
            for (float v : out) {
                ASSERT_TRUE(std::isfinite(v)) << patch << "/" << prog;
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_GT(peak, 0.00001f) << patch << "/" << prog;
            EXPECT_LE(peak, 1.5f) << patch << "/" << prog;
        }
    }
}

TEST(Synth, RejectsUnknownBankEmptyNoteAndBadRate) {
    std::vector<float> out = {1, 2, 3};
    struct {
        const char* bank;
        float dur;
        int rate;
    } const bad[] = {{"Piano", 0.2f, 44100}, {"Dazar", 0.0f, 44100}, {"Dazar", -1.0f, 44100}, {"Dazar", 0.2f, 0}};
    for (const auto& c : bad) {
        EXPECT_FALSE(synthRenderNote(c.bank, 0, 60, 0.8f, c.dur, c.rate, out, {})) << c.bank << c.dur << c.rate;
        EXPECT_TRUE(out.empty());
        out = {1};
        EXPECT_FALSE(synthRenderNoteAutomated(c.bank, 0, 60, 0.8f, c.dur, c.rate, out, {}, {}, 0));
    }
    EXPECT_TRUE(synthRenderNoteAutomated("Dazar", 0, 60, 0.8f, 0.00001f, 44100, out, {}, {}, 0));
    EXPECT_TRUE(out.empty());
    SynthState s;
    EXPECT_EQ(synthFrame(s, 0), 0.0f);
}

TEST(Synth, StudioPianoAndGuitarDiffer) {
    const std::vector<float> piano = render("Studio", 0, 60, 0.8f, 0.3f);
    const std::vector<float> guitar = render("Studio", 1, 60, 0.8f, 0.3f);
    ASSERT_EQ(piano.size(), guitar.size());
    double diff = 0;
    for (size_t i = 0; i < piano.size(); ++i) diff += std::fabs(piano[i] - guitar[i]);
    EXPECT_GT(diff / double(piano.size()), 0.01);
}

TEST(Synth, LowPadsStayWithinFullScale) {
    for (int prog : {8, 9}) {
        const std::vector<float> out = render("Dazar", prog, 48, 0.7f, 1.5f);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 1.0f) << prog;
        EXPECT_GT(peak, 0.05f) << prog;
    }
}

TEST(Synth, NoteLengthIsFlooredAndFadesToSilence) {
    const std::vector<float> out = render("Mellow", 0, 69, 1.0f, 0.1234f);
    EXPECT_EQ(out.size(), size_t(std::floor(double(0.1234f) * 44100)));
    // The recipe envelope falls linearly to 0 over the release time (0.3 s > note).
    float tail = 0;
    for (size_t i = out.size() - 20; i < out.size(); ++i) tail = std::max(tail, std::fabs(out[i]));
    EXPECT_LT(tail, 0.002f);
    EXPECT_EQ(out[0], 0.0f);  // attack starts from 0
}

TEST(Synth, PluckMatchesItsHarmonicFormula) {
    const std::vector<float> out = render("Dazar", 0, 69, 1.0f, 1.0f);
    const double w[6] = {1.0, 0.78, 0.58, 0.4, 0.26, 0.16}, dk[6] = {6, 8, 11, 14, 18, 22};
    double ph[6] = {0};
    for (int n = 0; n < 2000; ++n) {
        const double t = n / 44100.0;
        double v = 0;
        for (int i = 1; i <= 6; ++i) {
            ph[i - 1] += i * 2 * M_PI / 44100 * 440.0;
            v += std::sin(ph[i - 1]) * w[i - 1] * std::exp(-dk[i - 1] * t);
        }
        v *= 0.55;
        const double q = t < 0.006 ? t / 0.006 : 1.0;
        ASSERT_NEAR(out[n], 0.6 * v * q, 2e-6) << n;
    }
}

TEST(Synth, KnobFilterOffAtZeroAndDampsHighsWhenLow) {
    const std::vector<float> plain = render("Class", 0, 72, 0.8f, 0.3f);
    SynthParams off;
    off.resonance = 0.9f;  // no effect while the cutoff is 0
    EXPECT_EQ(render("Class", 0, 72, 0.8f, 0.3f, off), plain);

    SynthParams low;
    low.cutoff = 0.2f;
    const std::vector<float> dark = render("Class", 0, 72, 0.8f, 0.3f, low);
    auto roughness = [](const std::vector<float>& v) {
        double d = 0;
        for (size_t i = 1; i < v.size(); ++i) d += std::fabs(v[i] - v[i - 1]);
        return d;
    };
    EXPECT_LT(roughness(dark), 0.5 * roughness(plain));

    SynthState s = synthStartNote(1, 0, 60, 1.0, SynthParams{1, 0, 0, 0});
    synthFrame(s, 44100);
    EXPECT_EQ(s.svfRate, 44100);
    EXPECT_FLOAT_EQ(s.svfG, std::tan(float(M_PI) * 12000.0f / 44100.0f));
    // The coefficient stays fixed for the note's life.
    s.cutoff = 0.1f;
    synthFrame(s, 44100);
    EXPECT_FLOAT_EQ(s.svfG, std::tan(float(M_PI) * 12000.0f / 44100.0f));
}

TEST(Synth, AttackAndReleaseKnobsRampLinearly) {
    const std::vector<float> plain = render("Mellow", 0, 57, 0.8f, 2.0f);
    SynthParams k;
    k.attack = 0.5f;
    k.release = 0.2f;
    const std::vector<float> shaped = render("Mellow", 0, 57, 0.8f, 2.0f, k);
    ASSERT_EQ(plain.size(), shaped.size());
    const size_t n = plain.size();
    for (size_t i = 1000; i < n; i += 997) {
        const double t = i / 44100.0, R = 2.0 - t;
        double g = 1;
        if (t < 0.75) g *= t / 0.75;
        if (R < 0.3) g *= R / 0.3;
        ASSERT_NEAR(shaped[i], plain[i] * g, 1e-5) << i;
    }
}

TEST(Synth, AutomationReplacesKnobsPerSample) {
    AutomationLane lane;
    lane.param = 2;  // attack
    std::vector<float> fixed, empty, ramp;
    ASSERT_TRUE(synthRenderNoteAutomated("Studio", 4, 60, 0.8f, 0.5f, 44100, empty, {}, {lane}, 0.0));
    ASSERT_TRUE(synthRenderNote("Studio", 4, 60, 0.8f, 0.5f, 44100, fixed, {}));
    EXPECT_EQ(empty, fixed);  // a lane without points keeps the base value

    lane.param = 0;  // cutoff from 0.1 (dark) at lane time 1
    lane.points = {{1.0f, 0.1f}, {2.0f, 0.1f}};
    ASSERT_TRUE(synthRenderNoteAutomated("Studio", 4, 60, 0.8f, 0.5f, 44100, ramp, {}, {lane}, 1.0));
    SynthParams dark;
    dark.cutoff = 0.1f;
    std::vector<float> direct;
    synthRenderNote("Studio", 4, 60, 0.8f, 0.5f, 44100, direct, dark);
    EXPECT_EQ(ramp, direct);
}

TEST(Synth, StudioKitKickAndHatKeys) {
    const std::vector<float> k35 = render("Studio", 5, 35, 0.8f, 0.3f);
    const std::vector<float> k36 = render("Studio", 5, 36, 0.8f, 0.3f);
    EXPECT_EQ(k35, k36);  // both keys play the same kick
    EXPECT_LT(crossings(k36, 0, 4410), 20);  // under 200 Hz
    double kickEnergy = 0;
    for (float v : k36) kickEnergy += double(v) * v;
    EXPECT_GT(kickEnergy / double(k36.size()), 0.01);

    const std::vector<float> hat = render("Studio", 5, 42, 0.8f, 0.3f);
    EXPECT_GT(crossings(hat, 0, 2205), 100);  // noise, over 2 kHz
    float early = 0, late = 0;
    for (size_t i = 0; i < 2205; ++i) early = std::max(early, std::fabs(hat[i]));
    for (size_t i = 8820; i < hat.size(); ++i) late = std::max(late, std::fabs(hat[i]));
    EXPECT_GT(early, 0.02f);
    EXPECT_LT(late, early * 0.02f);  // a closed hat is gone after 0.2 s

    const std::vector<float> snare = render("Studio", 5, 38, 0.8f, 0.3f);
    for (float v : snare) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(snare, k36);
}

TEST(Synth, IdenticalNotesShareTheirNoise) {
    EXPECT_EQ(render("Class", 2, 90, 0.8f, 0.2f), render("Class", 2, 90, 0.8f, 0.2f));
    SynthState s = synthStartNote(3, 5, 60, 0.25, {});
    EXPECT_EQ(s.seed, uint32_t(60u * 2654435761u) ^ uint32_t(249));
    EXPECT_DOUBLE_EQ(s.freq, 440.0 * std::pow(2.0, -9.0 / 12.0));
    SynthState c = synthStartNote(0, 0, 60, 1.0, SynthParams{2.0f, -1.0f, 0.5f, 1.5f});
    EXPECT_EQ(c.cutoff, 1.0f);
    EXPECT_EQ(c.resonance, 0.0f);
    EXPECT_EQ(c.release, 1.0f);
}

TEST(Synth, ProgramsOutsideTheBankPlayTheNearestEnd) {
    EXPECT_EQ(render("Mellow", -3, 60, 0.8f, 0.1f), render("Mellow", 0, 60, 0.8f, 0.1f));
    EXPECT_EQ(render("Class", 40, 60, 0.8f, 0.1f), render("Class", 7, 60, 0.8f, 0.1f));
}
