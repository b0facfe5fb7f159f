// Instances of different patterns of one track play different notes; a file from
// before patterns plays every note in every instance, as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/play_plan.h"
#include "model/project_file.h"

namespace qd {
namespace {

std::vector<float> render(const Project& p, double seconds) {
    AudioEngine engine;
    MixdownOptions options;
    options.endSec = seconds;
    MixBuffer mix;
    RenderControl control;
    control.threads = 1;
    char msg[512] = {};
    EXPECT_TRUE(engine.renderMix(p, options, mix, control, msg, sizeof msg)) << msg;
    return mix.samples;
}

// Loudest sample in [t, t + 0.1 s).
float peakAt(const std::vector<float>& x, double t) {
    const size_t a = size_t(t * 44100), b = std::min(x.size(), a + 4410);
    float peak = 0;
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// At 120 bpm (2 s bars): pattern 0 has a note at 0 s, pattern "B" one at 1 s; the
// first instance (at 0 s) plays pattern 0, the second (at 2 s) "B". Short notes,
// a second apart, so each window holds one note or silence.
Project twoInstances(bool secondPlaysB) {
    Project p;
    const int id = p.addTrack("Keys");
    Track& t = *p.trackById(id);
    t.kind = kTrackMidi;
    t.instrument = "Dazar";
    ensurePatterns(t);
    const int b = p.nextId++;
    t.patterns.push_back({b, "B"});
    p.addMidiNote(id, MidiNote{0, 60, 0.0f, 0.1f, 0.9f, 0});
    p.addMidiNote(id, MidiNote{0, 72, 1.0f, 0.1f, 0.9f, b});
    MidiPatternClip one, two;
    one.trackId = two.trackId = id;
    one.lengthBars = two.lengthBars = 1;
    two.start = 2.0f;
    two.pattern = secondPlaysB ? b : 0;
    p.addMidiClip(one);
    p.addMidiClip(two);
    return p;
}

TEST(PatternRender, EachInstancePlaysOnlyItsPatternsNotes) {
    const std::vector<float> mix = render(twoInstances(true), 4.0);
    const float loud = std::min(peakAt(mix, 0.0), peakAt(mix, 3.0));  // A at 0 s, B at 2 + 1 s
    ASSERT_GT(loud, 0.05f);
    for (double quiet : {1.0, 2.0})  // B's note in the first instance, A's in the second: not played
        EXPECT_LT(peakAt(mix, quiet), loud * 0.01f) << quiet;

    const std::vector<float> same = render(twoInstances(false), 4.0);  // both play pattern 0
    EXPECT_GT(peakAt(same, 2.0), 0.05f);
    EXPECT_LT(peakAt(same, 3.0), peakAt(same, 2.0) * 0.01f);
    EXPECT_NE(playFingerprint(twoInstances(true)), playFingerprint(twoInstances(false)));
}

// A version-7 file: both instances play both notes; read and saved as version 8,
// it renders the same samples.
TEST(PatternRender, OlderFileRendersAsBeforeAndAfterASave) {
    const std::string v7 =
        "VANDREL_PROJECT 7\n"
        "bpm 120.000\n"
        "track 1 \"Keys\" 0 0 1.000 00000000 fx c: midi \"Dazar\" 0 0\n"
        "note 1 2 60 0.000000 0.100000 0.900\n"
        "note 1 3 72 1.000000 0.100000 0.900\n"
        "mclip 4 1 0.000000 1.000000\n"
        "mclip 5 1 2.000000 1.000000\n";
    Project old;
    readProjectText(v7, ProjectReadOptions{}, old);
    const std::vector<float> mix = render(old, 4.0);
    for (double t : {0.0, 1.0, 2.0, 3.0}) EXPECT_GT(peakAt(mix, t), 0.05f) << t;
    Project again;
    readProjectText(buildProjectText(old, {}), ProjectReadOptions{}, again);
    EXPECT_EQ(render(again, 4.0), mix);
    EXPECT_EQ(playFingerprint(again), playFingerprint(old));
}

}  // namespace
}  // namespace qd
