// Piano-roll note edits and copy/paste of notes through an arrangement range.
#include <algorithm>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "doc/midi_edits.h"

namespace qd {

int addPianoNote(App& app, int trackId, int pitch, float start, float length, float velocity) {
    if (!midiTrack(app.project, trackId)) return 0;
    MidiNote n;
    n.id = 0;
    n.pitch = std::clamp(pitch, 0, 127);
    n.start = start;
    n.length = std::max(length, 0.05f);
    n.velocity = clampVelocity(velocity);
    n.pattern = editedPattern(app, trackId);
    int id = 0;
    app.doChange("Add note", [&] {
        id = app.project.addMidiNote(trackId, n);
        if (id) app.prSelection = {id};
    });
    return id;
}

void movePianoNote(App& app, int trackId, int noteId, float start, int pitch) {
    Track* t = app.project.trackById(trackId);
    MidiNote* n = t ? t->noteById(noteId) : nullptr;
    if (!n) return;
    n->start = start;
    n->pitch = std::clamp(pitch, 0, 127);
    app.forgetStartedNotes();
}

void setPianoVelocity(App& app, int trackId, int noteId, float velocity) {
    Track* t = app.project.trackById(trackId);
    if (MidiNote* n = t ? t->noteById(noteId) : nullptr) n->velocity = clampVelocity(velocity);
}

void setPianoNoteLen(App& app, int trackId, int noteId, float length) {
    Track* t = app.project.trackById(trackId);
    if (MidiNote* n = t ? t->noteById(noteId) : nullptr) n->length = std::max(length, 0.05f);
}

void deletePianoNotes(App& app, int trackId, const std::set<int>& noteIds) {
    if (noteIds.empty()) return;
    const std::set<int> ids = noteIds;  // the caller may pass prSelection itself
    app.doChange("Delete notes", [&] {
        for (int id : ids) {
            app.project.removeMidiNote(trackId, id);
            app.prSelection.erase(id);
        }
    });
}

void copyArrangementMidiSelection(App& app) {
    const Track* t = midiTrack(app.project, app.rangeTrackId);
    if (!t || app.prSelection.empty()) {
        app.midiClipboard.clear();
        app.clipClipboard.clear();
        app.patternClipboard.clear();
        app.toast("Select MIDI notes in an arrangement range first", 3.0f);
        return;
    }
    bool found = false;
    const float anchor = anchorStart(app.project, t->id, app.selectedPatternClip, &found);
    float origin = 1e9f;
    if (app.rangeActive) {
        origin = app.rangeStart - anchor;
    } else {
        for (const MidiNote& n : t->notes)
            if (app.prSelection.count(n.id)) origin = std::min(origin, n.start);
    }
    bool anySelected = std::any_of(t->notes.begin(), t->notes.end(),
                                   [&](const MidiNote& n) { return app.prSelection.count(n.id) > 0; });
    if (!anySelected || origin > 1e8f) {
        app.midiClipboard.clear();
        app.toast("No MIDI notes to copy", 3.0f);
        return;
    }
    app.midiClipboard.clear();
    app.clipClipboard.clear();
    app.patternClipboard.clear();
    for (const MidiNote& n : t->notes)
        if (app.prSelection.count(n.id)) {
            MidiNote c = n;
            c.id = 0;
            c.start = n.start - origin;
            app.midiClipboard.push_back(c);
        }
    app.toast("MIDI pattern copied", 3.0f);
}

void pasteArrangementMidi(App& app, float time) {
    if (app.midiClipboard.empty()) {
        app.toast("No MIDI pattern copied", 3.0f);
        return;
    }
    int target = midiTrack(app.project, app.rangeTrackId) ? app.rangeTrackId
                 : midiTrack(app.project, app.selectedMidiTrack) ? app.selectedMidiTrack
                                                          : 0;
    if (!target) {
        app.toast("Select a MIDI track to paste the pattern", 3.0f);
        return;
    }
    if (app.canvas.snapEnabled) time = app.grid.snap(time, app.canvas.zoom);
    bool found = false;
    const float anchor = anchorStart(app.project, target, app.selectedPatternClip, &found);
    const float offset = std::max(0.0f, found ? time - anchor : time);
    app.doChange("Paste MIDI pattern", [&] {
        std::set<int> added;
        for (const MidiNote& src : app.midiClipboard) {
            MidiNote n = src;
            n.id = 0;
            n.start = offset + src.start;
            n.pattern = editedPattern(app, target);
            if (int id = app.project.addMidiNote(target, n)) added.insert(id);
        }
        app.prSelection = std::move(added);
        app.selectedMidiTrack = target;
    });
    app.pianoRoll.open = true;
    app.pianoRoll.focusRequest = true;
    app.toast("MIDI pattern pasted at selected range", 3.0f);
}

}  // namespace qd
