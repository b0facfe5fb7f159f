// The demo song as the build leaves it (build/examples/demo): it opens with
// every sample decoded, and it shows what the program does: drums on the
// 16-step grid, built-in instruments, fades, a reversed and a re-pitched clip,
// effect chains.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/app.h"
#include "instruments/synth.h"

using namespace qd;

TEST(DemoSong, OpensWithEverySampleDecodedAndShowsTheMainFeatures) {
    App app;
    const std::string song = std::string(VANDREL_BUILD_DIR) + "/examples/demo/demo.qdmp";
    ASSERT_TRUE(app.openProjectPath(song)) << app.statusText;
    EXPECT_EQ(app.statusText, "Project opened");
    const Project& p = app.project;

    ASSERT_EQ(p.samples.size(), 3u);
    for (const Sample& s : p.samples) {
        EXPECT_FALSE(s.data.empty()) << s.path << " was not decoded";
        EXPECT_GT(s.durationSec(), 1.9f) << s.path;
    }
    for (const Clip& c : p.clips) {
        const Sample* s = p.sampleById(c.sampleId);
        ASSERT_NE(s, nullptr) << "clip " << c.id;
        EXPECT_LE(c.srcEnd, s->durationSec() + 1e-3f) << "clip " << c.id << " reads past its sample";
    }

    int midiTracks = 0, drumNotes = 0, offGrid = 0, chains = 0;
    const float step = 60.0f / p.bpm * 4 / 16;
    for (const Track& t : p.tracks) {
        if (!t.fx.chain.empty()) ++chains;
        if (t.kind != kTrackMidi) continue;
        ++midiTracks;
        EXPECT_TRUE(isSynthPlugin(t.instrument.c_str())) << t.name << " plays " << t.instrument;
        if (t.name != "Drums") continue;
        for (const MidiNote& n : t.notes) {
            ++drumNotes;
            float k = n.start / step;
            if (std::fabs(k - std::round(k)) > 1e-3f || k >= 16) ++offGrid;
        }
    }
    EXPECT_EQ(midiTracks, 3);
    EXPECT_GT(drumNotes, 8);
    EXPECT_EQ(offGrid, 0) << "drum notes off the 16-step grid";
    EXPECT_GE(chains, 2);

    int faded = 0, reversed = 0, repitched = 0;
    for (const Clip& c : p.clips) {
        if (c.fadeIn > 0 || c.fadeOut > 0) ++faded;
        if (c.reversed) ++reversed;
        if (c.pitchLock && std::fabs(c.rate - 1) > 0.01f) ++repitched;
    }
    EXPECT_GE(faded, 3);
    EXPECT_GE(reversed, 1);
    EXPECT_GE(repitched, 1);
}
