// Lookups and rules of MIDI tracks and pattern instances, on a bare Project.
#include <gtest/gtest.h>

#include "doc/midi_edits.h"

using namespace qd;

namespace {

struct TwoTracks {
    Project p;
    int audio = 0, midi = 0, other = 0;
    TwoTracks() {
        audio = p.addTrack("A");
        midi = p.addTrack("M");
        other = p.addTrack("N");
        p.trackById(midi)->kind = kTrackMidi;
        p.trackById(other)->kind = kTrackMidi;
    }
    int instance(int track, float start) {
        MidiPatternClip m;
        m.trackId = track;
        m.start = start;
        m.length = 2;
        return p.addMidiClip(m);
    }
};

TEST(MidiEdits, MidiTrackAnswersOnlyForMidiTracks) {
    TwoTracks f;
    const Project& cp = f.p;
    struct Case {
        int id;
        bool midi;
    } cases[] = {{f.audio, false}, {f.midi, true}, {f.other, true}, {999, false}, {0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(midiTrack(f.p, c.id) != nullptr, c.midi) << c.id;
        EXPECT_EQ(midiTrack(cp, c.id) != nullptr, c.midi) << c.id;
    }
}

TEST(MidiEdits, FirstInstanceAndAnchorFollowTheProjectOrderAndTheCurrentInstance) {
    TwoTracks f;
    const int later = f.instance(f.midi, 8);
    const int earlierButSecond = f.instance(f.midi, 2);
    const int elsewhere = f.instance(f.other, 5);
    ASSERT_NE(firstInstance(f.p, f.midi), nullptr);
    EXPECT_EQ(firstInstance(f.p, f.midi)->id, later);  // the first listed, not the earliest in time
    EXPECT_EQ(firstInstance(f.p, f.other)->id, elsewhere);
    EXPECT_EQ(firstInstance(f.p, f.audio), nullptr);

    struct Case {
        const char* name;
        int track, current;
        bool found;
        float start;
    } cases[] = {
        {"the current instance", f.midi, earlierButSecond, true, 2},
        {"current on another track: the first", f.midi, elsewhere, true, 8},
        {"no current: the first", f.midi, 0, true, 8},
        {"a track without instances", f.audio, 0, false, 0},
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        EXPECT_FLOAT_EQ(anchorStart(f.p, c.track, c.current, &found), c.start) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(MidiEdits, VelocityAndDefaultInstanceLength) {
    struct VCase {
        float in, out;
    } velocities[] = {{-1, 0.05f}, {0, 0.05f}, {0.05f, 0.05f}, {0.5f, 0.5f}, {1, 1}, {3, 1}};
    for (const VCase& c : velocities) EXPECT_FLOAT_EQ(clampVelocity(c.in), c.out) << c.in;

    TimeGrid grid;  // 120 BPM, 4/4: four bars are 8 s
    Track t;
    EXPECT_FLOAT_EQ(defaultInstanceLength(t, grid), 8.0f);
    grid.bpm = 0;  // no tempo counts as 120
    EXPECT_FLOAT_EQ(defaultInstanceLength(t, grid), 8.0f);
    grid.bpm = 60;
    grid.beatsPerBar = 3;
    EXPECT_FLOAT_EQ(defaultInstanceLength(t, grid), 12.0f);
    MidiNote n;
    n.start = 11;
    n.length = 2.5f;
    t.notes.push_back(n);
    EXPECT_FLOAT_EQ(defaultInstanceLength(t, grid), 13.5f);
    AutomationLane lane;
    AutomationPoint pt;
    pt.t = 20;
    lane.points.push_back(pt);
    t.automation.push_back(lane);
    EXPECT_FLOAT_EQ(defaultInstanceLength(t, grid), 20.0f);
}

}  // namespace
