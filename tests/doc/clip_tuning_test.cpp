// Clip gain in dB and pitch in semitones and cents, as the controls show them.
#include <gtest/gtest.h>

#include <cmath>

#include "doc/clip_tuning.h"
#include "doc/song_edits.h"

using namespace qd;

TEST(ClipTuning, GainInDecibels) {
    struct Case {
        float gain, db;
    } cases[] = {{1.0f, 0.0f}, {0.5f, -6.0206f}, {2.0f, 6.0206f}, {0.0f, kClipGainMinDb}, {1e-6f, kClipGainMinDb}};
    for (const Case& c : cases) {
        EXPECT_NEAR(gainToDb(c.gain), c.db, 1e-3) << c.gain;
        if (c.gain > 0.01f) EXPECT_NEAR(dbToGain(c.db), c.gain, 1e-4) << c.gain;
    }
    EXPECT_NEAR(dbToGain(40.0f), std::pow(10.0f, kClipGainMaxDb / 20.0f), 1e-4);  // kept within the control
}

TEST(ClipTuning, PitchInSemitonesAndCents) {
    struct Case {
        float semitones;
        int st, ct;
    } cases[] = {{0, 0, 0}, {7, 7, 0}, {-12, -12, 0}, {3.25f, 3, 25}, {-0.3f, 0, -30}, {2.5f, 3, -50}, {-7.75f, -8, 25}};
    for (const Case& c : cases) {
        const PitchParts p = pitchParts(c.semitones);
        EXPECT_EQ(p.semitones, c.st) << c.semitones;
        EXPECT_EQ(p.cents, c.ct) << c.semitones;
        EXPECT_NEAR(pitchSemitones(p), c.semitones, 1e-5);
        Clip clip;
        clip.rate = float(std::pow(2.0, c.semitones / 12.0));
        EXPECT_NEAR(clipSemitones(clip), c.semitones, 1e-4);
    }
}

// A new signature keeps notes where they are and instances as many bars long.
TEST(SongEdits, TimeSignatureChange) {
    struct Case {
        int num, den;
        bool changed;
        float instanceLength;  // at 120 bpm, 2 bars
    } cases[] = {{3, 4, true, 3.0f}, {6, 8, true, 3.0f}, {7, 8, true, 3.5f}, {4, 4, false, 4.0f},
                 {0, 4, false, 4.0f}, {4, 3, false, 4.0f}, {33, 4, false, 4.0f}, {5, 16, true, 1.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        Project p;
        const int t = p.addTrack("Keys");
        p.trackById(t)->kind = kTrackMidi;
        MidiPatternClip m;
        m.trackId = t;
        m.start = 2;
        m.lengthBars = 2;
        const int inst = p.addMidiClip(m);
        MidiNote n;
        n.start = 1.5f;
        p.addMidiNote(t, n);
        EXPECT_EQ(changeTimeSignature(p, c.num, c.den), c.changed);
        EXPECT_FLOAT_EQ(p.midiClipById(inst)->length, c.instanceLength);
        EXPECT_FLOAT_EQ(p.midiClipById(inst)->start, 2.0f);
        EXPECT_FLOAT_EQ(p.trackById(t)->notes[0].start, 1.5f);
    }
}
