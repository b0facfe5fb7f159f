// The piano roll's note edits that need no window: quantize with a strength,
// transpose within the key range, the rows to show for a pattern.
#include <gtest/gtest.h>

#include <vector>

#include "doc/note_edits.h"

using namespace qd;

TEST(NoteEdits, QuantizeWithStrengthAndEnds) {
    struct Case {
        float start, length, unit, strength;
        bool ends;
        float wantStart, wantLength;
    } cases[] = {
        {0.6f, 0.8f, 0.5f, 1.0f, false, 0.5f, 0.8f},    // start only: the length stays
        {0.6f, 0.8f, 0.5f, 0.5f, false, 0.55f, 0.8f},
        {0.6f, 0.8f, 0.5f, 0.0f, true, 0.6f, 0.8f},     // no strength: nothing moves
        {0.6f, 0.8f, 0.5f, 1.0f, true, 0.5f, 1.0f},     // end 1.4 -> 1.5
        {0.6f, 0.8f, 0.5f, 0.5f, true, 0.55f, 0.9f},
        {1.1f, 0.1f, 0.5f, 1.0f, true, 1.0f, 0.5f},     // an end on the start's line keeps a unit
        {0.1f, 0.1f, 0.5f, 1.0f, false, 0.0f, 0.1f},    // to the line at 0
        {0.3f, 0.3f, 0.0f, 1.0f, true, 0.3f, 0.3f},     // no grid
    };
    for (const Case& c : cases) {
        MidiNote n;
        n.start = c.start;
        n.length = c.length;
        quantizeNote(n, c.unit, c.strength, c.ends);
        EXPECT_NEAR(n.start, c.wantStart, 1e-5) << c.start << " " << c.strength << " " << c.ends;
        EXPECT_NEAR(n.length, c.wantLength, 1e-5) << c.start << " " << c.strength << " " << c.ends;
    }
}

TEST(NoteEdits, TransposeKeepsEveryNoteInRange) {
    struct Case {
        std::vector<int> pitches;
        int delta, want;
    } cases[] = {{{60, 72}, 12, 12}, {{60, 120}, 12, 7}, {{5, 40}, -12, -5}, {{0}, -1, 0}, {{127}, 1, 0}, {{}, 3, 0}};
    for (const Case& c : cases) EXPECT_EQ(transposeWithinRange(c.pitches, c.delta), c.want) << c.delta;
}

TEST(NoteEdits, TopRowForThePatternsNotes) {
    auto track = [](std::vector<int> pitches) {
        Track t;
        int id = 1;
        for (int p : pitches) {
            MidiNote n;
            n.id = id++;
            n.pitch = p;
            t.notes.push_back(n);
        }
        return t;
    };
    struct Case {
        std::vector<int> pitches;
        int rows, want;
    } cases[] = {{{36, 46}, 21, 51}, {{60}, 20, 69}, {{20, 110}, 30, 111}, {{}, 30, 84}, {{126, 127}, 30, 127},
                 {{0, 2}, 30, 15}};
    for (const Case& c : cases) EXPECT_EQ(topPitchForNotes(track(c.pitches), c.rows, 84), c.want) << c.rows;
}
