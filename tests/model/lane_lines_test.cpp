// Song lanes in the project text: "lane" lines written and read back, repairs
// of damaged lines, and files from before lanes read as they were.
#include <gtest/gtest.h>

#include <string>

#include "model/project_file.h"

using namespace qd;

namespace {

Project readText(const std::string& text) {
    Project p;
    readProjectText(text, ProjectReadOptions{}, p);
    return p;
}

const ParamLane* laneOf(const Project& p, int trackId, const std::string& param) {
    const Track* t = p.trackById(trackId);
    if (!t) return nullptr;
    for (const ParamLane& l : t->lanes)
        if (l.param == param) return &l;
    return nullptr;
}

}  // namespace

TEST(LaneLines, EveryKindOfLaneRoundTrips) {
    struct Case {
        const char* param;
        std::vector<LanePoint> points;
    };
    const Case cases[] = {
        {"track.volume", {{0.0f, 0.0f, kCurveLinear}, {2.0f, 1.0f, kCurveLinear}, {3.25f, 1.7f, kCurveLinear}}},
        {"track.pan", {{0.5f, -1.0f, kCurveHold}, {1.0f, 0.3333333f, kCurveLinear}, {9.0f, 1.0f, kCurveHold}}},
        {"delay.mix", {{0.1f, 0.05f, kCurveLinear}, {0.1f, 0.9f, kCurveHold}}},  // a step at one time
        {"synth.cutoff", {{12.5f, 0.125f, kCurveHold}}},
        {"sf.volume", {{0.0f, 2.0f, kCurveLinear}, {60.0f, 0.0f, kCurveLinear}}},
        {"future.knob", {{1.0f, 1234.5f, kCurveLinear}}},  // unknown here: kept as it is
    };
    Project p;
    const int a = p.addTrack("A");
    const int b = p.addTrack("B");
    p.trackById(b)->kind = kTrackMidi;
    p.trackById(b)->instrument = "Dazar";
    for (const Case& c : cases) p.trackById(c.param[0] == 's' ? b : a)->lanes.push_back(ParamLane{c.param, c.points});
    p.addMidiClip(MidiPatternClip{0, b, 0.0f, 2.0f * p.barSec(), 2.0f});
    const std::string text = buildProjectText(p, {});
    EXPECT_EQ(projectTextVersion(text), 8);
    EXPECT_NE(text.find("\nlane 1 track.pan 0.5:-1:1 1:0.3333333 9:1:1\n"), std::string::npos) << text;
    const Project q = readText(text);
    for (const Case& c : cases) {
        const ParamLane* l = laneOf(q, c.param[0] == 's' ? b : a, c.param);
        ASSERT_NE(l, nullptr) << c.param;
        EXPECT_EQ(l->points, c.points) << c.param;
    }
    EXPECT_EQ(q.trackById(a)->lanes.size() + q.trackById(b)->lanes.size(), std::size(cases));
    const std::string again = buildProjectText(q, {});
    EXPECT_EQ(again.substr(again.find("\ntrack ")), text.substr(text.find("\ntrack ")));
}

TEST(LaneLines, ALongLaneGoesOverSeveralLinesAndComesBackWhole) {
    Project p;
    const int a = p.addTrack("A");
    ParamLane lane{"reverb.mix", {}};
    for (int i = 0; i < 500; ++i)
        lane.points.push_back(LanePoint{float(i) * 0.01f + 0.000123f, float(i % 7) / 7.0f, i % 3 == 0 ? kCurveHold : kCurveLinear});
    p.trackById(a)->lanes.push_back(lane);
    const std::string text = buildProjectText(p, {});
    size_t longest = 0, lines = 0;
    for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
        nl = text.find('\n', at);
        longest = std::max(longest, nl - at);
        lines += text.compare(at, 5, "lane ") == 0;
    }
    EXPECT_GT(lines, 5u);
    EXPECT_LT(longest, 4000u);  // the reader takes lines of up to 4095 bytes
    const Project q = readText(text);
    const ParamLane* back = laneOf(q, a, "reverb.mix");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->points, lane.points);
}

TEST(LaneLines, DamagedLinesAreRepairedOrSkipped) {
    const Project p = readText(
        "VANDREL_PROJECT 8\n"
        "track 1 \"A\" 0 0 1.000 00000000 fx c:\n"
        "lane 1 track.volume 3:9 1:-4 x:1 2: :0.5 nan:1 2:inf 5:1:7\n"  // clamped, bad points skipped, sorted
        "lane 1 track.pan -3:-2:1\n"
        "lane 1 synth.release 1:1.5\n"
        "lane 7 track.volume 0:1\n"  // no such track
        "lane 1 track.volume 4:0.5\n"  // goes on with the lane above
        "lane 1 reverb.mix\n"         // no points: no lane
        "lane 1\n"
        "lane\n");
    const ParamLane* vol = laneOf(p, 1, "track.volume");
    ASSERT_NE(vol, nullptr);
    const std::vector<LanePoint> wantVol = {{1, 0, kCurveLinear}, {3, 2, kCurveLinear}, {4, 0.5f, kCurveLinear},
                                            {5, 1, kCurveLinear}};
    EXPECT_EQ(vol->points, wantVol);
    const ParamLane* pan = laneOf(p, 1, "track.pan");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->points, (std::vector<LanePoint>{{0, -1, kCurveHold}}));
    ASSERT_NE(laneOf(p, 1, "synth.release"), nullptr);
    EXPECT_EQ(laneOf(p, 1, "synth.release")->points[0].v, 1.0f);
    EXPECT_EQ(laneOf(p, 1, "reverb.mix"), nullptr);
    EXPECT_EQ(p.trackById(1)->lanes.size(), 3u);
}

TEST(LaneLines, AVersionSevenFileReadsAsBefore) {
    const std::string v7 =
        "VANDREL_PROJECT 7\n"
        "bpm 120.000\n"
        "timesig 4 4\n"
        "nextid 5\n"
        "track 1 \"Sampler\" 0 0 0.800 00000000 fx c:1 delay.mix=0.4\n"
        "pan 1 -0.5\n"
        "track 2 \"Keys\" 0 0 1.000 00000000 fx c: midi \"Dazar\" 0 0\n"
        "syn 2 0.2000 0.3000 0.0000 0.0000\n"
        "note 2 3 60 0.000000 0.500000 0.800\n"
        "auto 2 0 0.000000 0.100000\n"
        "auto 2 0 1.000000 0.900000\n"
        "mclip 4 2 0.000000 1.000000\n";
    const Project p = readText(v7);
    for (const Track& t : p.tracks) EXPECT_TRUE(t.lanes.empty());
    // Written again, the same text but the version (and the id counter, which
    // the reader keeps above every id): nothing added, nothing lost.
    auto body = [](const std::string& text) { return text.substr(text.find("\ntrack ")); };
    const std::string again = buildProjectText(p, {});
    EXPECT_EQ(again.substr(0, again.find('\n')), "VANDREL_PROJECT 8");
    EXPECT_EQ(body(again), body(v7));
    EXPECT_EQ(p.trackById(1)->pan, -0.5f);
    ASSERT_EQ(p.trackById(2)->automation.size(), 1u);
    EXPECT_EQ(p.trackById(2)->automation[0].points.size(), 2u);
}
