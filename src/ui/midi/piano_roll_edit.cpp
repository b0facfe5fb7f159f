// The piano roll's note operations that need no window: snapping, selection,
// its own clipboard, duplicate and quantize.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "doc/note_edits.h"
#include "ui/midi/piano_roll.h"

namespace qd {

namespace {

// The selected notes present on `t`, by ascending id (prSelection is ordered).
std::vector<const MidiNote*> selectedNotes(const App& app, const Track& t) {
    std::vector<const MidiNote*> out;
    const int pat = editedPattern(app, t.id);  // notes of other patterns are not on show
    for (int id : app.prSelection)
        if (const MidiNote* n = t.noteById(id); n && n->pattern == pat) out.push_back(n);
    return out;
}

const char* plural(size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

float pianoSnapUnit(const App& app) {
    const int k = std::clamp(app.pianoRoll.grid, 0, 5);
    if (!(app.grid.bpm > 0)) return 0;
    return 60.0f / app.grid.bpm * float(app.grid.beatsPerBar) / float(1 << k);
}

float pianoSnap(const App& app, float t) {
    const float unit = pianoSnapUnit(app);
    if (!(unit > 0)) return t;
    return std::round(t / unit) * unit;
}

float pianoDefaultLength(const App& app) {
    const float last = app.pianoRoll.lastLength;
    if (last > 0) return std::max(last, 0.05f);
    const float unit = pianoSnapUnit(app);
    return unit < 0.08f ? 0.25f : unit;
}

void snapSelectionOrigins(App& app, const Track& t) {
    std::vector<NoteSnap>& origins = app.pianoRoll.gesture.selectionOrigins;
    origins.clear();
    for (const MidiNote* n : selectedNotes(app, t)) origins.push_back({n->id, n->start, n->pitch});
}

MidiNote* selectHitNote(App& app, Track& t, int noteId, bool additive) {
    MidiNote* n = t.noteById(noteId);
    if (!n) return nullptr;
    if (app.prSelection.count(noteId)) {
        if (additive) app.prSelection.erase(noteId);
        return n;
    }
    if (!additive) app.prSelection.clear();
    app.prSelection.insert(noteId);
    return n;
}

void copySelectedNotes(App& app, const Track& t) {
    std::vector<const MidiNote*> notes = selectedNotes(app, t);
    if (notes.empty()) {
        app.toast("Copy: no notes selected");
        return;
    }
    float origin = notes[0]->start;
    for (const MidiNote* n : notes) origin = std::min(origin, n->start);
    std::vector<ClipNote>& clip = app.pianoRoll.clipboard;
    clip.clear();
    for (const MidiNote* n : notes) clip.push_back({n->start - origin, n->length, n->pitch, n->velocity});
    char msg[64];
    std::snprintf(msg, sizeof msg, "Copied %zu note%s", clip.size(), plural(clip.size()));
    app.toast(msg);
}

void pasteNotes(App& app, Track& t) {
    const std::vector<ClipNote>& clip = app.pianoRoll.clipboard;
    if (clip.empty()) {
        app.toast("Paste: nothing copied yet");
        return;
    }
    float x = app.playhead;
    const MidiPatternClip* inst = app.project.midiClipById(app.selectedPatternClip);
    if (inst && inst->trackId == t.id) x -= inst->start;
    x = std::max(x, 0.0f);
    if (app.pianoRoll.snap) x = std::max(pianoSnap(app, x), 0.0f);
    const int trackId = t.id;
    std::set<int> added;
    app.doChange("Paste notes", [&] {
        for (const ClipNote& c : clip) {
            MidiNote n;
            n.pitch = std::clamp(c.pitch, 0, 127);
            n.start = x + c.start;
            n.length = c.length;
            n.velocity = c.velocity;
            n.pattern = editedPattern(app, trackId);
            if (int id = app.project.addMidiNote(trackId, n)) added.insert(id);
        }
        app.prSelection = added;
    });
    app.pianoRoll.lastLength = clip.back().length;
    char msg[64];
    std::snprintf(msg, sizeof msg, "Pasted %zu note%s at playhead", clip.size(), plural(clip.size()));
    app.toast(msg);
}

void duplicateSelected(App& app, Track& t, float offset) {
    std::vector<MidiNote> copies;
    for (const MidiNote* n : selectedNotes(app, t)) copies.push_back(*n);
    if (copies.empty()) return;
    if (!(offset > 0)) offset = 1;
    app.pianoRoll.lastLength = copies.back().length;
    const int trackId = t.id;
    app.doChange("Duplicate notes", [&] {
        std::set<int> added;
        for (MidiNote n : copies) {
            n.id = 0;
            n.start += offset;
            if (int id = app.project.addMidiNote(trackId, n)) added.insert(id);
        }
        app.prSelection = added;
    });
}

void quantizeSelected(App& app, Track& t) {
    if (app.prSelection.empty()) {
        app.toast("Quantize: no notes selected");
        return;
    }
    const int trackId = t.id;
    const float unit = pianoSnapUnit(app);
    const float strength = float(std::clamp(app.pianoRoll.quantizeStrength, 0, 100)) / 100.0f;
    const bool ends = app.pianoRoll.quantizeEnds;
    app.doChange("Quantize notes", [&] {
        Track* tr = app.project.trackById(trackId);
        if (!tr) return;
        for (int id : app.prSelection)
            if (MidiNote* n = tr->noteById(id)) quantizeNote(*n, unit, strength, ends);
    });
    app.forgetStartedNotes();
    std::string msg = std::string("Quantized selection") + (ends ? " and note ends" : "") + " to the grid";
    if (strength < 1) msg += " (" + std::to_string(app.pianoRoll.quantizeStrength) + "%)";
    app.toast(msg);
}

void transposeSelected(App& app, Track& t, int semitones) {
    std::vector<int> pitches;
    for (const MidiNote* n : selectedNotes(app, t)) pitches.push_back(n->pitch);
    const int delta = transposeWithinRange(pitches, semitones);
    if (pitches.empty() || delta == 0) return;
    const int trackId = t.id;
    app.doChange("Transpose notes", [&] {
        Track* tr = app.project.trackById(trackId);
        if (!tr) return;
        for (int id : app.prSelection)
            if (MidiNote* n = tr->noteById(id)) n->pitch += delta;
    });
    app.forgetStartedNotes();
    // The view follows notes moved off it: the highest one shown, or the lowest.
    const PianoRollGeometry& g = app.pianoRoll.geo;
    if (!g.valid) return;
    const int rows = std::max(int((g.gridBottom - g.gridTop) / kPianoRowH), 1);
    const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    int& top = app.pianoRoll.topPitch;
    if (*hi + delta > top) top = std::min(127, *hi + delta + 1);
    else if (*lo + delta < top - rows + 1) top = std::max(0, *lo + delta + rows - 2);
}

void pitchText(char* buffer, int size, int pitch) {
    if (!buffer || size <= 0) return;
    const int pc = ((pitch % 12) + 12) % 12;
    std::snprintf(buffer, size_t(size), "%s%d", kPitchNames[pc], pitch / 12 - 1);
}

}  // namespace qd
