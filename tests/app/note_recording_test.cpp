// Recording notes from a MIDI keyboard: a take's events become notes, the notes
// go into the selected track's pattern as one undo step, and the whole way from
// the input queue through the audio side while the song plays.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"

namespace qd {
namespace {

constexpr int kRate = 44100;

struct Want {
    int pitch;
    double start, length;  // seconds
};

struct TakeCase {
    const char* name;
    std::vector<LiveNoteEvent> events;
    long endFrame, loopEnd;
    std::vector<Want> notes;
};

TEST(NoteRecording, TakeNotesPairEachNoteWithTheNextEndOfItsKey) {
    const TakeCase cases[] = {
        {"one note", {{kRate, 60, 100}, {kRate * 3 / 2, 60, 0}}, kRate * 4, 0, {{60, 1.0, 0.5}}},
        {"overlapping keys",
         {{0, 60, 64}, {kRate / 4, 64, 64}, {kRate / 2, 60, 0}, {kRate, 64, 0}},
         kRate * 2, 0, {{60, 0.0, 0.5}, {64, 0.25, 0.75}}},
        {"struck again: first in, first out", {{0, 60, 64}, {kRate, 60, 64}, {kRate * 2, 60, 0}, {kRate * 3, 60, 0}},
         kRate * 4, 0, {{60, 0.0, 2.0}, {60, 1.0, 2.0}}},
        {"still held at the end", {{kRate, 62, 64}}, kRate * 3, 0, {{62, 1.0, 2.0}}},
        {"ended after the loop jumped back", {{kRate * 3, 65, 64}, {kRate / 2, 65, 0}}, kRate, kRate * 4,
         {{65, 3.0, 1.0}}},
        {"an end without its start is dropped", {{kRate, 67, 0}, {kRate * 2, 67, 64}, {kRate * 5 / 2, 67, 0}},
         kRate * 3, 0, {{67, 2.0, 0.5}}},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MidiNote> notes = takeNotes(c.events, c.endFrame, c.loopEnd, kRate);
        ASSERT_EQ(notes.size(), c.notes.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].pitch, c.notes[i].pitch);
            EXPECT_NEAR(notes[i].start, c.notes[i].start, 1e-5);
            EXPECT_NEAR(notes[i].length, c.notes[i].length, 1e-5);
        }
    }
    EXPECT_NEAR(takeNotes({{0, 60, 127}}, kRate, 0, kRate).front().velocity, 1.0, 1e-6);
}

struct Recording : ::testing::Test {
    App app;
    double now = 100.0;
    int track = 0;
    void SetUp() override {
        app.transportClock = [this] { return now; };
        app.engine.runWithoutDevice();
        app.project.bpm = 120;  // bars of 2 s
        track = addMidiTrack(app, "Keys");
        app.selectedMidiTrack = track;
    }
    void step(double dt) {
        now += dt;
        syncTransport(app);
    }
    std::vector<MidiNote> notes() { return app.project.trackById(track)->notes; }
};

TEST_F(Recording, NotesGoIntoTheInstanceThatHoldsThemOrANewOneOverTheirBars) {
    const int inst = addMidiPatternInstance(app, track, 2.0f);
    app.project.midiClipById(inst)->length = 2.0f;
    // Inside the instance, the last one past its end: starts relative to it, lengthened to the bar.
    ASSERT_TRUE(writeRecordedNotes(app, track, {{0, 60, 2.5f, 0.5f, 0.8f}, {0, 64, 3.5f, 1.0f, 0.5f}}));
    EXPECT_EQ(app.history.entries.back().label, "Record notes");
    ASSERT_EQ(notes().size(), 2u);
    EXPECT_FLOAT_EQ(notes()[0].start, 0.5f);
    EXPECT_FLOAT_EQ(notes()[1].start, 1.5f);
    EXPECT_FLOAT_EQ(app.project.midiClipById(inst)->length, 4.0f);
    // Nowhere near an instance: a new one from the bar of the first note to the bar after the last.
    const size_t before = app.project.midiClips.size();
    ASSERT_TRUE(writeRecordedNotes(app, track, {{0, 67, 9.0f, 0.5f, 0.8f}}));
    ASSERT_EQ(app.project.midiClips.size(), before + 1);
    const MidiPatternClip& made = app.project.midiClips.back();
    EXPECT_FLOAT_EQ(made.start, 8.0f);
    EXPECT_FLOAT_EQ(made.length, 2.0f);
    EXPECT_FLOAT_EQ(notes().back().start, 1.0f);
    // Each take is one step.
    app.undo();
    EXPECT_EQ(app.project.midiClips.size(), before);
    EXPECT_EQ(notes().size(), 2u);
    EXPECT_FALSE(writeRecordedNotes(app, track, {}));
}

TEST_F(Recording, AKeyboardPlayedWhileTheSongPlaysArmedLandsInThePattern) {
    addMidiPatternInstance(app, track, 0.0f);
    addPianoNote(app, track, 48, 0.0f, 4.0f, 0.5f);  // something to play
    const size_t steps = app.history.entries.size();
    setRecordArmed(app, true);
    startTransport(app);
    step(0.5);
    ASSERT_TRUE(app.engine.seq.capture.load());
    // Played as the playhead stood at 0.5 s; let go a quarter second later.
    app.midiInput.queue.push({midiInputClock(), 0x90, 72, 100});
    step(0.25);
    app.midiInput.queue.push({midiInputClock(), 0x80, 72, 0});
    step(0.25);
    stopTransport(app);
    ASSERT_EQ(app.history.entries.size(), steps + 1);
    EXPECT_EQ(app.history.entries.back().label, "Record notes");
    const std::vector<MidiNote> taken = notes();
    ASSERT_EQ(taken.size(), 2u);
    const MidiNote& n = taken.back();
    EXPECT_EQ(n.pitch, 72);
    EXPECT_NEAR(n.start, 0.5, 0.001);
    EXPECT_NEAR(n.length, 0.25, 0.001);
    EXPECT_NEAR(n.velocity, 100.0 / 127.0, 1e-6);
    EXPECT_FALSE(app.engine.seq.capture.load());
    // Disarmed, nothing is taken.
    setRecordArmed(app, false);
    startTransport(app);
    step(0.2);
    app.midiInput.queue.push({midiInputClock(), 0x90, 74, 100});
    step(0.2);
    stopTransport(app);
    EXPECT_EQ(notes().size(), 2u);
}

}  // namespace
}  // namespace qd
