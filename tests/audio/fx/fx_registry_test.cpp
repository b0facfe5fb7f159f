// Every registered effect, as a table: its parameters have keys of their own
// and the former fixed defaults, and round-trip through the project text; the
// plug-in list offers it; its block form gives the same bits as the same code
// run one sample at a time; the bus sizes its lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audio/fx.h"
#include "instruments/synth.h"
#include "model/project_file.h"

namespace qd {
namespace {

std::vector<float> signal(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0.7f * std::sin(0.021f * float(i)) + 0.25f * std::sin(0.57f * float(i)) + (i % 733 == 0 ? 0.4f : 0.0f);
    return v;
}

// A value inside the slider's range other than the default, exact in the project text's 4 decimals.
float otherValue(const FxParam& p, int salt) {
    const float v = p.lo + (p.hi - p.lo) * (0.23f + 0.11f * float(salt % 5));
    return std::round(v * 10000.0f) / 10000.0f;
}

// The parameter with this key, and how many effects declare it.
const FxParam* paramByKey(const std::string& key, int* owners = nullptr) {
    const FxParam* found = nullptr;
    int n = 0;
    for (const FxUnit& u : fxUnits())
        for (const FxParam& p : u.params)
            if (key == p.key) found = &p, ++n;
    if (owners) *owners = n;
    return found;
}

TEST(FxRegistry, ParametersHaveKeysOfTheirOwnAndSliders) {
    std::set<int> ids;
    std::set<std::string> keys;
    for (const FxUnit& u : fxUnits()) {
        SCOPED_TRACE(u.id);
        EXPECT_TRUE(ids.insert(u.id).second) << "id registered twice";
        EXPECT_EQ(fxUnitById(u.id), &u);
        EXPECT_EQ(&fxUnitFor(u.id), &u);
        std::set<std::string> sliders;
        for (const FxParam& p : u.params) {
            SCOPED_TRACE(p.key);
            EXPECT_TRUE(validFxKey(p.key));
            EXPECT_TRUE(keys.insert(p.key).second) << "key declared twice";
            EXPECT_EQ(fxParamValue(TrackFX{}, p), p.def);
            EXPECT_LT(p.lo, p.hi);
            EXPECT_GE(p.def, p.lo);
            EXPECT_LE(p.def, p.hi);
            EXPECT_TRUE(sliders.insert(p.id).second) << "slider id used twice in one effect";
            EXPECT_TRUE(p.format && *p.format);
        }
    }
    EXPECT_EQ(fxUnitById(kFxCount + 35), nullptr);
    EXPECT_EQ(&fxUnitFor(kFxCount + 35), fxUnitById(kFxReverb));  // unknown ids play the reverb
}

// The values older files hold by place are parameters of the effects, each
// declared once, with the defaults the track settings had then (the same sound
// for a track that never set them).
TEST(FxRegistry, OlderFilesParametersAreDeclaredOnceWithTheirFormerDefaults) {
    const float formerDefaults[] = {0.35f, 0.3f, 0.25f, 0.35f, 1.8f, 8.0f, 1.0f, 2.6f, 0.7f, 0.6f, 1.2f, 0.004f, 0.4f};
    ASSERT_EQ(legacyFxKeys().size(), std::size(formerDefaults));
    for (size_t k = 0; k < legacyFxKeys().size(); ++k) {
        SCOPED_TRACE(legacyFxKeys()[k]);
        int owners = 0;
        const FxParam* p = paramByKey(legacyFxKeys()[k], &owners);
        EXPECT_EQ(owners, 1);
        if (p) EXPECT_EQ(p->def, formerDefaults[k]);
    }
}

TEST(FxRegistry, ThePluginListOffersEveryEffectAndNoOther) {
    std::set<int> offered;
    for (const LocalPlugin& p : localPlugins())
        if (p.kind == kPluginEffect) offered.insert(p.fx);
    std::set<int> registered;
    for (const FxUnit& u : fxUnits()) registered.insert(u.id);
    EXPECT_EQ(offered, registered);
    EXPECT_EQ(int(registered.size()), kFxCount);

    // The instruments first, then the effects in registry order.
    const std::span<const LocalPlugin> rows = localPlugins();
    ASSERT_EQ(rows.size(), size_t(kInstrumentPluginCount + kFxCount));
    EXPECT_STREQ(rows[0].id, "local.dazar");
    EXPECT_STREQ(rows[3].name, "Studio Instruments");
    EXPECT_STREQ(rows[10].tag, "CHO");
    for (int i = 0; i < int(rows.size()); ++i) {
        EXPECT_EQ(rows[size_t(i)].kind, i < 4 ? kPluginInstrument : kPluginEffect);
        EXPECT_EQ(rows[size_t(i)].fx, i < 4 ? -1 : i - 4);
        EXPECT_STREQ(rows[size_t(i)].vendor, "Dorv");
    }
}

TEST(FxRegistry, EveryParameterRoundTripsThroughTheProjectText) {
    for (const FxUnit& u : fxUnits()) {
        SCOPED_TRACE(u.id);
        Project p;
        Track& t = *p.trackById(p.addTrack("T"));
        t.fx.chain = {u.id};
        int salt = 0;
        for (const FxParam& param : u.params) t.fx.set(param.key, otherValue(param, salt++));
        const std::string text = buildProjectText(p, {});
        Project back;
        readProjectText(text, {}, back);
        ASSERT_EQ(back.tracks.size(), 1u);
        EXPECT_EQ(back.tracks[0].fx, t.fx);
        auto trackLine = [](const std::string& t) { return t.substr(t.find("\ntrack ")); };
        EXPECT_EQ(trackLine(buildProjectText(back, {})), trackLine(text));
    }
}

// Per sample, in uneven blocks, and paired with a second bus on the same chain:
// alone, twice in the chain (two uses of one memory) and after every other effect.
TEST(FxRegistry, BlockAndPerSampleFormsAgreeBitForBit) {
    // Long enough at this rate for the longest delay the values below set to repeat.
    constexpr int kRate = 22050;
    const std::vector<float> in = signal(20000);
    const size_t sizes[] = {1, 257, 3000, 5, 900, 1};
    for (const FxUnit& u : fxUnits()) {
        std::vector<int> everyOther;
        for (const FxUnit& o : fxUnits())
            if (o.id != u.id) everyOther.push_back(o.id);
        everyOther.push_back(u.id);
        for (const std::vector<int>& chain : {std::vector<int>{u.id}, std::vector<int>{u.id, u.id}, everyOther}) {
            SCOPED_TRACE(::testing::Message() << "effect " << u.id << ", chain of " << chain.size());
            TrackFX fx;
            fx.chain = chain;
            int salt = 1;
            for (const FxParam& param : u.params) fx.set(param.key, otherValue(param, salt++));
            TrackFX fx2 = fx;
            for (const FxParam& param : u.params) fx2.set(param.key, otherValue(param, salt++));
            FxBus one, block, pa, pb, other;
            for (FxBus* b : {&one, &block, &pa}) b->setFx(fx, kRate);
            for (FxBus* b : {&pb, &other}) b->setFx(fx2, kRate);
            std::vector<float> a1 = in, ab = in, ap = in;
            std::vector<float> o1(in.rbegin(), in.rend()), op = o1;
            for (float& x : a1) one.processFrame(x);
            for (float& x : o1) other.processFrame(x);
            for (size_t at = 0, k = 0; at < in.size(); ++k) {
                const size_t n = std::min(sizes[k % 6], in.size() - at);
                fxProcessBlock(block, ab.data() + at, n);
                fxProcessBlockPair(pa, ap.data() + at, pb, op.data() + at, n);
                at += n;
            }
            EXPECT_NE(a1, in);
            ASSERT_EQ(0, std::memcmp(a1.data(), ab.data(), in.size() * sizeof(float)));
            ASSERT_EQ(0, std::memcmp(a1.data(), ap.data(), in.size() * sizeof(float)));
            ASSERT_EQ(0, std::memcmp(o1.data(), op.data(), in.size() * sizeof(float)));
            for (int i = 0; i < kFxLineCount; ++i) {
                EXPECT_EQ(one.line(i).cells, block.line(i).cells) << "line " << i;
                EXPECT_EQ(one.line(i).pos, pa.line(i).pos) << "line " << i;
            }
        }
    }
}

TEST(FxRegistry, BusSizesEveryLineAndGrowsItKeepingItsCells) {
    FxBus bus;
    bus.setFx(TrackFX{}, 44100);
    for (int i = 0; i < kFxLineCount; ++i) {
        EXPECT_GT(bus.line(i).cells.size(), 2u) << i;
        bus.line(i).cells[1] = 0.5f + float(i);
        bus.line(i).pos = 1;
    }
    // At twice the rate every line is longer; the kept cells and indices stay.
    FxBusGrowth g = bus.growthFor(bus.fx, 88200);
    const FxBus before = bus;
    bus.adopt(g);
    bus.ensure(88200);
    for (int i = 0; i < kFxLineCount; ++i) {
        EXPECT_GT(bus.line(i).cells.size(), before.line(i).cells.size()) << i;
        EXPECT_EQ(bus.line(i).cells[1], 0.5f + float(i)) << i;
        EXPECT_EQ(bus.line(i).pos, 1u) << i;
        EXPECT_EQ(g.lines[i], before.line(i).cells) << i;  // the old memory, freed by the caller
    }
}

}  // namespace
}  // namespace qd
