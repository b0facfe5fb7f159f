// The piano roll's editing helpers (no drawing) and the geometry of its window.
#pragma once
#include <vector>

namespace qd {

struct App;
struct Track;
struct MidiNote;

// Origin of a selected note at the press of a drag.
struct NoteSnap {
    int id = 0;
    float start = 0;
    int pitch = 0;
};

// One note of the piano roll's own clipboard; start is relative to the earliest copied note.
struct ClipNote {
    float start = 0;
    float length = 0;
    int pitch = 60;
    float velocity = 0.8f;
};

inline constexpr const char* kAutomationNames[4] = {"Cutoff", "Resonance", "Attack", "Release"};
inline constexpr const char* kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
inline constexpr float kPianoRowH = 16.0f;

// Snap unit of the piano grid: a bar / 2^pianoGrid at the grid's tempo.
float pianoSnapUnit(const App& app);
// t rounded to the nearest snap unit (halves away from zero); t itself when the unit is not positive.
float pianoSnap(const App& app, float t);
// Length of a new note: the last drawn length, else the snap unit (0.25 s when under 0.08 s).
float pianoDefaultLength(const App& app);
// Refills the drag origins with the selected notes present on `t`, by ascending id.
void snapSelectionOrigins(App& app, const Track& t);
// Applies a click on note `noteId` to the selection; null when the note does not exist.
MidiNote* selectHitNote(App& app, Track& t, int noteId, bool additive);
void copySelectedNotes(App& app, const Track& t);
void pasteNotes(App& app, Track& t);
void duplicateSelected(App& app, Track& t, float offset);
void quantizeSelected(App& app, Track& t);
// "C4" for 60; the octave is pitch / 12 - 1.
void pitchText(char* buffer, int size, int pitch);

// Helper state shared with the panel: drag origins, clipboard, last note length.
const std::vector<NoteSnap>& pianoSelectionOrigins();
void clearPianoSelectionOrigins();
const std::vector<ClipNote>& pianoNoteClipboard();
float pianoLastLength();
void setPianoLastLength(float len);
// Clears the helper state and the panel's gestures (tests call it between cases).
void resetPianoRoll();

// Where the piano roll's regions lay in the last frame it was drawn (screen pixels).
struct PianoRollGeometry {
    bool valid = false;        // the window was drawn with its grid
    float winX = 0, winY = 0, winW = 0, winH = 0;
    float rulerTop = 0;        // ruler: 22 px from here
    float gridTop = 0, gridBottom = 0, gridLeft = 0, gridRight = 0;
    float zoom = 52, scrollX = 0;
    int topPitch = 84;
    float velTop() const { return gridBottom + 1; }     // velocity lane, 42 px
    float autoTop() const { return gridBottom + 44; }   // automation lane, 50 px
    float hbarTop() const { return winY + winH - 20; }  // horizontal scrollbar
    float x(float t) const { return gridLeft + t * zoom - scrollX; }
    float time(float px) const { return (px - gridLeft + scrollX) / zoom; }
    float rowTop(int pitch) const { return gridTop + float(topPitch - pitch) * kPianoRowH; }
    float rowMid(int pitch) const { return rowTop(pitch) + kPianoRowH * 0.5f; }
    // y of an automation value (0..1) in the automation lane.
    float autoY(float v) const { return autoTop() + 45 - v * 40; }
};
const PianoRollGeometry& pianoRollGeometry();

}  // namespace qd
