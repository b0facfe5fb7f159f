// Piano-roll note edits and copy/paste of notes through an arrangement range.
#include <algorithm>

#include "app/app.h"
#include "doc/midi_edits.h"

namespace qd {

int App::addPianoNote(int trackId, int pitch, float start, float length, float velocity) {
    if (!midiTrack(project, trackId)) return 0;
    MidiNote n;
    n.id = 0;
    n.pitch = std::clamp(pitch, 0, 127);
    n.start = start;
    n.length = std::max(length, 0.05f);
    n.velocity = clampVelocity(velocity);
    int id = 0;
    doChange("Add note", [&] {
        id = project.addMidiNote(trackId, n);
        if (id) prSelection = {id};
    });
    return id;
}

void App::movePianoNote(int trackId, int noteId, float start, int pitch) {
    Track* t = project.trackById(trackId);
    MidiNote* n = t ? t->noteById(noteId) : nullptr;
    if (!n) return;
    n->start = start;
    n->pitch = std::clamp(pitch, 0, 127);
    forgetStartedNotes();
}

void App::setPianoVelocity(int trackId, int noteId, float velocity) {
    Track* t = project.trackById(trackId);
    if (MidiNote* n = t ? t->noteById(noteId) : nullptr) n->velocity = clampVelocity(velocity);
}

void App::setPianoNoteLen(int trackId, int noteId, float length) {
    Track* t = project.trackById(trackId);
    if (MidiNote* n = t ? t->noteById(noteId) : nullptr) n->length = std::max(length, 0.05f);
}

void App::deletePianoNotes(int trackId, const std::set<int>& noteIds) {
    if (noteIds.empty()) return;
    const std::set<int> ids = noteIds;  // the caller may pass prSelection itself
    doChange("Delete notes", [&] {
        for (int id : ids) {
            project.removeMidiNote(trackId, id);
            prSelection.erase(id);
        }
    });
}

void App::copyArrangementMidiSelection() {
    const Track* t = midiTrack(project, rangeTrackId);
    if (!t || prSelection.empty()) {
        midiClipboard.clear();
        clipClipboard.clear();
        patternClipboard.clear();
        toast("Select MIDI notes in an arrangement range first", 3.0f);
        return;
    }
    bool found = false;
    const float anchor = anchorStart(project, t->id, selectedPatternClip, &found);
    float origin = 1e9f;
    if (rangeActive) {
        origin = rangeStart - anchor;
    } else {
        for (const MidiNote& n : t->notes)
            if (prSelection.count(n.id)) origin = std::min(origin, n.start);
    }
    bool anySelected = std::any_of(t->notes.begin(), t->notes.end(),
                                   [&](const MidiNote& n) { return prSelection.count(n.id) > 0; });
    if (!anySelected || origin > 1e8f) {
        midiClipboard.clear();
        toast("No MIDI notes to copy", 3.0f);
        return;
    }
    midiClipboard.clear();
    clipClipboard.clear();
    patternClipboard.clear();
    for (const MidiNote& n : t->notes)
        if (prSelection.count(n.id)) {
            MidiNote c = n;
            c.id = 0;
            c.start = n.start - origin;
            midiClipboard.push_back(c);
        }
    toast("MIDI pattern copied", 3.0f);
}

void App::pasteArrangementMidi(float time) {
    if (midiClipboard.empty()) {
        toast("No MIDI pattern copied", 3.0f);
        return;
    }
    int target = midiTrack(project, rangeTrackId) ? rangeTrackId
                 : midiTrack(project, selectedMidiTrack) ? selectedMidiTrack
                                                          : 0;
    if (!target) {
        toast("Select a MIDI track to paste the pattern", 3.0f);
        return;
    }
    if (canvas.snapEnabled) time = grid.snap(time, canvas.zoom);
    bool found = false;
    const float anchor = anchorStart(project, target, selectedPatternClip, &found);
    const float offset = std::max(0.0f, found ? time - anchor : time);
    doChange("Paste MIDI pattern", [&] {
        std::set<int> added;
        for (const MidiNote& src : midiClipboard) {
            MidiNote n = src;
            n.id = 0;
            n.start = offset + src.start;
            if (int id = project.addMidiNote(target, n)) added.insert(id);
        }
        prSelection = std::move(added);
        selectedMidiTrack = target;
    });
    pianoRoll.open = true;
    pianoRoll.focusRequest = true;
    toast("MIDI pattern pasted at selected range", 3.0f);
}

}  // namespace qd
