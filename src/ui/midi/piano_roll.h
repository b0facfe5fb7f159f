// The piano roll's editing helpers (no drawing). Its state, with the geometry
// of its last frame, is App::pianoRoll (view/piano_roll_state.h).
#pragma once
#include "view/piano_roll_state.h"

namespace qd {

struct App;
struct Track;
struct MidiNote;

inline constexpr const char* kAutomationNames[4] = {"Cutoff", "Resonance", "Attack", "Release"};
inline constexpr const char* kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Snap unit of the piano grid: a bar / 2^pianoRoll.grid at the grid's tempo.
float pianoSnapUnit(const App& app);
// t rounded to the nearest snap unit (halves away from zero); t itself when the unit is not positive.
float pianoSnap(const App& app, float t);
// Length of a new note: the last drawn length, else the snap unit (0.25 s when under 0.08 s).
float pianoDefaultLength(const App& app);
// Refills the drag origins (pianoRoll.gesture.selectionOrigins) with the selected
// notes present on `t`, by ascending id.
void snapSelectionOrigins(App& app, const Track& t);
// Applies a click on note `noteId` to the selection; null when the note does not exist.
MidiNote* selectHitNote(App& app, Track& t, int noteId, bool additive);
void copySelectedNotes(App& app, const Track& t);
void pasteNotes(App& app, Track& t);
void duplicateSelected(App& app, Track& t, float offset);
// Quantize with the piano roll's strength and note-ends setting: one "Quantize notes" step.
void quantizeSelected(App& app, Track& t);
// Moves the selected notes by `semitones` (less when a note would leave 0..127):
// one "Transpose notes" step, nothing when they cannot move.
void transposeSelected(App& app, Track& t, int semitones);
// "C4" for 60; the octave is pitch / 12 - 1.
void pitchText(char* buffer, int size, int pitch);
// The toolbar at the top of the piano roll window (ui/midi/piano_roll_toolbar.cpp).
void pianoRollToolbar(App& app, Track& t, float localPlayhead, float winW);

}  // namespace qd
