// Adding an effect is its own file and one registry line: a test-only effect,
// written as such a file would hold it and listed after the registry's own,
// gets its plug-in row, its parameters' defaults, its tail and a project file
// that keeps its values, with nothing else told about it. The program as built
// (whose registry lacks it) keeps its stored values and saves them back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/fx.h"
#include "model/project_file.h"

namespace qd {
namespace {

// ---- what the effect's own file would hold ----
inline constexpr int kFxTestGain = 90;

struct TestGainFx {
    static constexpr int kId = kFxTestGain;
    static constexpr FxInfo kInfo = {"local.testgain", "Test Gain", "Dorv", "TGN"};
    struct Params {
        float gain, offset;
    };
    static constexpr FxParam kParams[] = {{"testgain.gain", "##tg", 0.0f, 4.0f, 1.5f, "Gain %.2f"},
                                          {"testgain.offset", "##to", -1.0f, 1.0f, 0.25f, "Offset %.2f"}};
    struct State {};
    static void process(State&, const Params& p, int, float* x, size_t n) {
        for (size_t i = 0; i < n; ++i) x[i] = p.gain * x[i] + p.offset;
    }
    static void processOne(State& s, const Params& p, int rate, float& x) { process(s, p, rate, &x, 1); }
    static double tailSeconds(const Params& p) { return p.gain; }
};

// ---- the registry's line ----
template <class List, class U>
struct Append;
template <class... Units, class U>
struct Append<FxUnitList<Units...>, U> {
    using type = FxUnitList<Units..., U>;
};
using WithTestGain = Append<FxRegistry, TestGainFx>::type;

template <class... Units>
std::vector<FxUnit> describe(FxUnitList<Units...>) {
    return {fxDescribe<Units>()...};
}

std::string trackLine(const std::string& text, int id) {
    const std::string head = "\ntrack " + std::to_string(id) + " ";
    const size_t at = text.find(head);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(FxAddition, AnEffectOfOneFileAndOneLineIsOfferedStoredAndHeard) {
    const std::vector<FxUnit> units = describe(WithTestGain{});
    ASSERT_EQ(units.size(), size_t(kFxCount) + 1);
    const FxUnit& added = units.back();
    EXPECT_EQ(added.id, kFxTestGain);

    // The plug-in list: the rows of the program as built, then the new one.
    const std::vector<LocalPlugin> rows = fxPluginList(units);
    ASSERT_EQ(rows.size(), localPlugins().size() + 1);
    for (size_t i = 0; i < localPlugins().size(); ++i) EXPECT_STREQ(rows[i].id, localPlugins()[i].id);
    const LocalPlugin& row = rows.back();
    EXPECT_STREQ(row.id, "local.testgain");
    EXPECT_STREQ(row.name, "Test Gain");
    EXPECT_STREQ(row.tag, "TGN");
    EXPECT_EQ(row.kind, kPluginEffect);
    EXPECT_EQ(row.fx, kFxTestGain);

    // The project file keeps a value set in the rack and the default of the other.
    Project p;
    Track& t = *p.trackById(p.addTrack("T"));
    t.fx.chain = {kFxDelay, kFxTestGain};
    TrackFX edited = fxWithDefaults(t.fx, units);
    size_t declared = 0;
    for (const FxUnit& u : units) declared += u.params.size();
    EXPECT_EQ(edited.params.size(), declared);  // every value spelled out, the new effect's too
    EXPECT_EQ(*edited.find("testgain.gain"), 1.5f);
    edited.set("testgain.gain", 2.25f);
    t.fx = edited;
    Project back;
    readProjectText(buildProjectText(p, {}), {}, back);
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_EQ(back.tracks[0].fx, t.fx);
    const TestGainFx::Params read = fxParamsOf<TestGainFx>(back.tracks[0].fx);
    EXPECT_EQ(read.gain, 2.25f);
    EXPECT_EQ(read.offset, 0.25f);

    // Its tail, from its own parameters.
    ASSERT_NE(added.tailSeconds, nullptr);
    EXPECT_EQ(added.tailSeconds(back.tracks[0].fx), 2.25);
    TrackFX none;
    EXPECT_EQ(added.tailSeconds(none), 1.5);  // the default
}

TEST(FxAddition, ValuesOfEffectsThisProgramLacksAreKeptAndSavedBack) {
    // A file from a program that has the effect above.
    const std::string text =
        "VANDREL_PROJECT 4\n"
        "track 1 \"T\" 0 0 1.000 00000000 fx c:1 delay.mix=0.5 testgain.gain=2.25 testgain.offset=-0.125\n";
    Project p;
    readProjectText(text, {}, p);
    ASSERT_EQ(p.tracks.size(), 1u);
    EXPECT_EQ(trackLine(buildProjectText(p, {}), 1), trackLine(text, 1));

    // What this program plays is untouched by them.
    TrackFX known;
    known.chain = {kFxDelay};
    known.set("delay.mix", 0.5f);
    FxBus withUnknown, without;
    withUnknown.setFx(p.tracks[0].fx, 44100);
    without.setFx(known, 44100);
    std::vector<float> a(3000), b;
    for (size_t i = 0; i < a.size(); ++i) a[i] = float(i % 50) / 50.0f - 0.5f;
    b = a;
    fxProcessBlock(withUnknown, a.data(), a.size());
    fxProcessBlock(without, b.data(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

// Every finite float the reader accepts comes back with the same bits (a line
// stays below the reader's 4095 bytes: 100 values a track).
TEST(FxAddition, StoredValuesRoundTripExactly) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    Project p;
    for (int track = 0; track < 20; ++track) {
        Track& t = *p.trackById(p.addTrack("T"));
        for (int i = 0; t.fx.params.size() < 100; ++i) {
            const uint32_t u = bits(rng);
            float v;
            std::memcpy(&v, &u, sizeof v);
            if (std::isfinite(v) && std::fabs(v) <= 2.9e38f) t.fx.set("k" + std::to_string(i), v);
        }
    }
    const float edges[] = {0.0f, 1.0f, 0.1f, 0.35f, 1e-40f, -2.5e-7f, 2.5e38f};
    for (size_t i = 0; i < std::size(edges); ++i) p.tracks[0].fx.set("edge" + std::to_string(i), edges[i]);
    Project back;
    readProjectText(buildProjectText(p, {}), {}, back);
    ASSERT_EQ(back.tracks.size(), p.tracks.size());
    for (size_t t = 0; t < p.tracks.size(); ++t) {
        const std::vector<FxValue>& want = p.tracks[t].fx.params;
        const std::vector<FxValue>& got = back.tracks[t].fx.params;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key);
            EXPECT_EQ(std::memcmp(&got[i].value, &want[i].value, sizeof(float)), 0) << got[i].key;
        }
    }
}

// The effect parameters of older files, by version, as the effects see them.
TEST(FxAddition, OlderFilesReadAsBefore) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<const char*, float>> values;  // as the effects play them
    };
    const Case cases[] = {
        {"version 3 by place",
         "VANDREL_PROJECT 3\ntrack 1 \"A\" 0 0 1 0 fx c:0,1 0.5 0.1 0.2 0.3 2.1 5 0.9 4 0.2 0.3 2 0.01 0.6\n",
         {{"reverb.size", 0.5f}, {"delay.mix", 0.1f}, {"delay.time", 0.2f}, {"delay.feedback", 0.3f},
          {"bass.boost", 2.1f}, {"lofi.bits", 5.0f}, {"lofi.mix", 0.9f}, {"dist.drive", 4.0f}, {"dist.mix", 0.2f},
          {"speaker.mix", 0.3f}, {"chorus.rate", 2.0f}, {"chorus.depth", 0.01f}, {"chorus.mix", 0.6f}}},
        {"version 3, values left out read as 0", "VANDREL_PROJECT 3\ntrack 1 \"A\" 0 0 1 0 fx c:1 0.5 0.1 B\n",
         {{"reverb.size", 0.5f}, {"delay.mix", 0.1f}, {"delay.time", 0.0f}, {"chorus.mix", 0.0f}}},
        {"version 2 is version 3's effect part",
         "VANDREL_PROJECT 2\ntrack 1 \"A\" 0 0 1 0 fx c:3 0.4 0.2 0.3 0.1 1.1 12\n",
         {{"reverb.size", 0.4f}, {"bass.boost", 1.1f}, {"lofi.bits", 12.0f}, {"lofi.mix", 0.0f}}},
        {"version 1 on/off pairs, the rest at the defaults",
         "VANDREL_PROJECT 1\ntrack 1 \"O\" 0 0 1.0 0 fx 1 0.5 1 0.3 0.2 0.4 1 2.5\n",
         {{"reverb.size", 0.5f}, {"delay.mix", 0.3f}, {"delay.time", 0.2f}, {"delay.feedback", 0.4f},
          {"bass.boost", 2.5f}, {"lofi.bits", 8.0f}, {"chorus.mix", 0.4f}}},
        {"version 4 by key, the rest at the defaults",
         "VANDREL_PROJECT 4\ntrack 1 \"K\" 0 0 1 0 fx c:1 delay.time=0.5 0.9 =2 B\n",
         {{"delay.time", 0.5f}, {"reverb.size", 0.35f}, {"delay.mix", 0.3f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        readProjectText(c.text, {}, p);
        ASSERT_EQ(p.tracks.size(), 1u);
        for (const auto& [key, value] : c.values)
            EXPECT_FLOAT_EQ(fxParamValue(p.tracks[0].fx, key), value) << key;
    }
}

}  // namespace
}  // namespace qd
