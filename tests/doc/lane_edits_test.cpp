// Song automation lanes: the parameters a track offers, their value text, and
// the point edits keeping time order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/fx/registry.h"
#include "doc/lane_edits.h"

using namespace qd;

namespace {

std::vector<std::string> names(const std::vector<LaneParamInfo>& v) {
    std::vector<std::string> out;
    for (const LaneParamInfo& p : v) out.push_back(p.name);
    return out;
}

std::vector<float> times(const ParamLane& l) {
    std::vector<float> out;
    for (const LanePoint& p : l.points) out.push_back(p.t);
    return out;
}

}  // namespace

TEST(LaneParams, OfferedByTrackKindAndChain) {
    Track audio;
    audio.gain = 0.5f;
    audio.fx.chain = {kFxReverb};
    const auto a = laneParamsOf(audio, false);
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[0].param, "track.volume");
    EXPECT_EQ(a[0].name, "Volume");
    EXPECT_FLOAT_EQ(a[0].def, 0.5f);
    EXPECT_EQ(a[1].name, "Pan");
    const std::vector<std::string> an = names(a);
    EXPECT_NE(std::find(an.begin(), an.end(), "Reverb Size"), an.end());
    EXPECT_EQ(std::find(an.begin(), an.end(), "Cutoff"), an.end());
    // One entry per parameter of each effect in the chain.
    const FxUnit* reverb = fxUnitById(kFxReverb);
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(a.size(), 2 + reverb->params.size());

    Track synth;
    synth.kind = kTrackMidi;
    synth.synth.cutoff = 0.7f;
    const auto s = laneParamsOf(synth, false);
    EXPECT_EQ(names(s), (std::vector<std::string>{"Volume", "Pan", "Cutoff", "Resonance", "Attack", "Release"}));
    EXPECT_FLOAT_EQ(s[2].def, 0.7f);
    EXPECT_EQ(s[2].param, "synth.cutoff");
    EXPECT_EQ(names(laneParamsOf(synth, true)), (std::vector<std::string>{"Volume", "Pan", "SoundFont Volume"}));
}

TEST(LaneParams, ValueTextAsTheControlsShowIt) {
    struct Case {
        const char* param;
        float v;
        const char* text;
    } cases[] = {
        {"track.volume", 1.0f, "0.0 dB"},  {"track.volume", 0.5f, "-6.0 dB"}, {"track.volume", 0.0f, "-inf dB"},
        {"track.volume", 1.6f, "4.1 dB"},  {"track.pan", 0.0f, "C"},          {"track.pan", -0.4f, "L 40"},
        {"track.pan", 1.0f, "R 100"},      {"reverb.size", 0.25f, "Size 0.25"}, {"synth.cutoff", 0.5f, "0.50"},
        {"sf.volume", 0.5f, "-6.0 dB"},
    };
    for (const Case& c : cases) EXPECT_EQ(laneValueText(c.param, c.v), c.text) << c.param << " " << c.v;
}

TEST(LaneEdits, LanesArePerParamOnce) {
    Track t;
    EXPECT_TRUE(addLane(t, "track.volume"));
    EXPECT_FALSE(addLane(t, "track.volume"));
    EXPECT_TRUE(addLane(t, "track.pan"));
    EXPECT_EQ(t.lanes.size(), 2u);
    EXPECT_TRUE(removeLane(t, "track.volume"));
    EXPECT_FALSE(removeLane(t, "track.volume"));
    ASSERT_EQ(t.lanes.size(), 1u);
    EXPECT_EQ(t.lanes[0].param, "track.pan");
}

TEST(LaneEdits, PointsStayInTimeOrder) {
    ParamLane l{"track.volume", {}};
    EXPECT_EQ(addLanePoint(l, {2, 0.5f}), 0);
    EXPECT_EQ(addLanePoint(l, {1, 0.2f}), 0);
    EXPECT_EQ(addLanePoint(l, {3, 0.9f}), 2);
    EXPECT_EQ(addLanePoint(l, {2, 0.7f}), 2);  // after the point at the same time
    EXPECT_EQ(addLanePoint(l, {-1, 0.1f}), 0);  // clamped to the song start
    EXPECT_EQ(times(l), (std::vector<float>{0, 1, 2, 2, 3}));

    struct Move {
        int from;
        float t;
        int to;
    } moves[] = {{0, 2.5f, 3}, {3, 0.5f, 0}, {4, 4.0f, 4}, {1, 3.5f, 3}};
    for (const Move& m : moves) {
        const float v = l.points[size_t(m.from)].v;
        EXPECT_EQ(moveLanePoint(l, m.from, m.t, v + 0.01f), m.to);
        EXPECT_FLOAT_EQ(l.points[size_t(m.to)].t, m.t);
        EXPECT_TRUE(std::is_sorted(l.points.begin(), l.points.end(),
                                   [](const LanePoint& a, const LanePoint& b) { return a.t < b.t; }));
    }
    EXPECT_EQ(moveLanePoint(l, 9, 1, 1), -1);
    EXPECT_TRUE(setLanePointCurve(l, 1, kCurveHold));
    EXPECT_FALSE(setLanePointCurve(l, 1, kCurveHold));
    EXPECT_FALSE(setLanePointCurve(l, 1, 7));
    EXPECT_EQ(l.points[1].curve, kCurveHold);
    EXPECT_TRUE(removeLanePoint(l, 1));
    EXPECT_FALSE(removeLanePoint(l, 9));
    EXPECT_EQ(l.points.size(), 4u);
}
