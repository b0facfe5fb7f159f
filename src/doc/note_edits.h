// Note edits of the piano roll that need no window: quantize with a strength,
// transpose within the key range, band selection, velocity of many notes, and
// the rows to show for a pattern. Each takes the notes and plain numbers.
#pragma once
#include <set>
#include <utility>
#include <vector>

#include "model/project.h"

namespace qd {

inline constexpr float kMinNoteLength = 0.05f;

// t moved `strength` (0..1) of the way to the nearest multiple of `unit`; t when unit <= 0.
float quantizeTime(float t, float unit, float strength);
// Quantizes the note's start, and with `ends` its end too (the length follows);
// an end that would reach the start keeps one unit (at least kMinNoteLength).
// The start never goes below 0.
void quantizeNote(MidiNote& n, float unit, float strength, bool ends);

// `delta` semitones, reduced so that no note of `pitches` leaves 0..127 (the
// intervals between the notes stay as they are).
int transposeWithinRange(const std::vector<int>& pitches, int delta);

// Ids of the notes that meet the band between times t0..t1 and pitches p0..p1
// (either order).
std::set<int> notesInBand(const Track& t, float t0, float t1, int p0, int p1);

// Velocities after a velocity drag: each note's own at the press plus `delta`,
// kept within 0.05..1.
std::vector<std::pair<int, float>> draggedVelocities(const std::vector<std::pair<int, float>>& atPress, float delta);

// The top row that shows the track's notes: their pitch range centred in
// `rows` rows, or the highest note one row down when the range is taller;
// `fallback` when there are no notes.
int topPitchForNotes(const Track& t, int rows, int fallback);

}  // namespace qd
