// The piano roll's own state: view settings, the gesture in progress, the
// geometry of its last frame, its note clipboard. Plain data; App holds one.
#pragma once
#include <set>
#include <utility>
#include <vector>

#include "model/project.h"

namespace qd {

inline constexpr float kPianoRowH = 16.0f;

// Where the piano roll's regions lay in the last frame it was drawn (screen pixels).
struct PianoRollGeometry {
    bool valid = false;        // the window was drawn with its grid
    float winX = 0, winY = 0, winW = 0, winH = 0;
    float rulerTop = 0;        // ruler: 22 px from here
    float gridTop = 0, gridBottom = 0, gridLeft = 0, gridRight = 0;
    float zoom = 52, scrollX = 0;
    int topPitch = 84;
    bool autoLane = true;      // the automation lane is shown (a short window leaves it out)
    float velTop() const { return gridBottom + 1; }     // velocity lane, 42 px
    float autoTop() const { return gridBottom + 44; }   // automation lane, 50 px (when shown)
    float hbarTop() const { return winY + winH - 20; }  // horizontal scrollbar
    float x(float t) const { return gridLeft + t * zoom - scrollX; }
    float time(float px) const { return (px - gridLeft + scrollX) / zoom; }
    float rowTop(int pitch) const { return gridTop + float(topPitch - pitch) * kPianoRowH; }
    float rowMid(int pitch) const { return rowTop(pitch) + kPianoRowH * 0.5f; }
    // y of an automation value (0..1) in the automation lane.
    float autoY(float v) const { return autoTop() + 45 - v * 40; }
};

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

// Note gestures of the grid and the velocity lane.
enum class NoteDrag { None, Move, LeftEdge, RightEdge, Draw, Velocity, Band };

// A press in the piano roll until its release.
struct PianoRollGesture {
    NoteDrag drag = NoteDrag::None;
    int prim = 0;                // the note pressed on
    bool moved = false;          // the drag changed something: one step at the release
    ProjectState before;         // the project at the press of a note gesture
    ProjectState autoBefore;     // the project at the press of an automation point
    bool autoDrag = false;
    int autoPointIndex = -1;
    float grabX = 0, grabStart = 0;
    int grabPitch = 0;
    int addPitch = 60;           // the note being drawn
    float addWorld = 0, addAnchor = 0, addLen = 0.25f;
    bool hScroll = false, vScroll = false;  // a scrollbar thumb is held
    float hScrollGrabbed = 0, vScrollGrabbed = 0;
    std::vector<NoteSnap> selectionOrigins;  // the selected notes at the press of a move
    // A velocity drag: the pressed bar's value and every dragged note's velocity at the press.
    float velocityAtPress = 0;
    std::vector<std::pair<int, float>> velocityOrigins;
    // A band selection (Shift+drag on the grid): its corners in time and pitch,
    // and the selection it adds to (Ctrl+Shift) or replaces.
    float bandT0 = 0, bandT1 = 0;
    int bandP0 = 0, bandP1 = 0;
    std::set<int> bandBase;
};

struct PianoRollState {
    // Window and view; zoom, grid, snap and follow are kept in the settings file.
    bool open = false;             // shown while the project has a MIDI track, or when asked for
    bool openAtFrameStart = false; // `open` when the frame began (diagnostics)
    bool focusRequest = false;     // the piano roll takes focus when next drawn
    bool autoOpen = false;         // raised with the focus request by whatever opened it
    bool focused = false;          // the piano roll or a child has focus this frame (keyboard() reads it)
    float zoom = 52;               // pixels per second
    int grid = 2;                  // snap unit: a bar / 2^grid
    bool snap = true, follow = false;
    float scrollX = 0;             // horizontal scroll in pixels
    int topPitch = 84;             // pitch of the top row, 0..127
    int viewTrack = 0;             // the track the view was scrolled to its notes for (0: on the next frame)
    int keyHeld = -1;              // the keyboard key held down (auditioned), -1 none
    int quantizeStrength = 100;    // percent of the way to the grid that Quantize moves
    bool quantizeEnds = false;     // Quantize moves note ends too
    int automationParam = 0;       // synth parameter shown in the automation lane (SynthParams index)
    int ctxPitch = 60;             // target of the context menu's "Add note here"
    float ctxTime = 0;

    PianoRollGesture gesture;
    PianoRollGeometry geo;
    std::vector<ClipNote> clipboard;
    float lastLength = 0;          // length of the last note drawn, pasted or resized (0 none)
};

}  // namespace qd
