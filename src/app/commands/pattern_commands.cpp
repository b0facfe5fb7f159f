// MIDI track patterns: new, duplicate, rename, delete, and which one an instance plays.
#include "app/commands/pattern_commands.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "doc/midi_edits.h"
#include "doc/pattern_edits.h"

namespace qd {

int editedPattern(const App& app, int trackId) {
    const MidiPatternClip* m = app.project.midiClipById(app.selectedPatternClip);
    const Track* t = app.project.trackById(trackId);
    if (t && !(m && m->trackId == trackId) && app.patterns.chosenTrack == trackId &&
        t->patternById(app.patterns.chosenPattern))
        return app.patterns.chosenPattern;
    return editedPattern(app.project, trackId, app.selectedPatternClip);
}

void editPattern(App& app, int trackId, int patternId) {
    app.selectedMidiTrack = trackId;
    app.patterns.chosenTrack = trackId;
    app.patterns.chosenPattern = patternId;
    const MidiPatternClip* m = app.project.midiClipById(app.selectedPatternClip);
    if (m && m->trackId == trackId && m->pattern == patternId) return;
    app.selectedPatternClip = 0;
    for (const MidiPatternClip& c : app.project.midiClips)
        if (c.trackId == trackId && c.pattern == patternId) {
            app.selectedPatternClip = c.id;
            break;
        }
    app.prSelection.clear();
}

int newPattern(App& app, int trackId) {
    if (!midiTrack(app.project, trackId)) return 0;
    int id = 0;
    app.doChange("New pattern", [&] { id = addPattern(app.project, trackId, ""); });
    if (id) editPattern(app, trackId, id);
    return id;
}

int duplicateTrackPattern(App& app, int trackId, int patternId) {
    const Track* t = midiTrack(app.project, trackId);
    if (!t || !t->patternById(patternId)) return 0;
    int id = 0;
    app.doChange("Duplicate pattern", [&] { id = duplicatePattern(app.project, trackId, patternId); });
    if (id) editPattern(app, trackId, id);
    return id;
}

void renameTrackPattern(App& app, int trackId, int patternId, const std::string& name) {
    const Track* t = midiTrack(app.project, trackId);
    const Pattern* pt = t ? t->patternById(patternId) : nullptr;
    if (!pt || name.empty() || pt->name == name) return;
    app.doChange("Rename pattern", [&] { renamePattern(app.project, trackId, patternId, name); });
}

bool deleteTrackPattern(App& app, int trackId, int patternId) {
    const Track* t = midiTrack(app.project, trackId);
    if (!t || !t->patternById(patternId)) return false;
    if (t->patterns.size() < 2) {
        app.toast("A MIDI track keeps at least one pattern", 3.0f);
        return false;
    }
    bool done = false;
    app.doChange("Delete pattern", [&] { done = deletePattern(app.project, trackId, patternId); });
    if (!app.project.midiClipById(app.selectedPatternClip)) app.selectedPatternClip = 0;
    std::erase_if(app.selectedClips, [&](int id) {
        return !app.project.midiClipById(id) && !app.project.clipById(id);
    });
    app.prSelection.clear();
    return done;
}

void setInstancePattern(App& app, int instanceId, int patternId) {
    const MidiPatternClip* m = app.project.midiClipById(instanceId);
    const Track* t = m ? midiTrack(app.project, m->trackId) : nullptr;
    if (!t || !t->patternById(patternId) || m->pattern == patternId) return;
    app.doChange("Play pattern", [&] {
        setInstancePattern(app.project, instanceId, patternId);
        MidiPatternClip* inst = app.project.midiClipById(instanceId);
        const float bar = app.project.barSec();
        // An instance shorter than its new pattern's notes grows to hold them.
        const float end = patternEnd(*app.project.trackById(inst->trackId), patternId);
        if (end > inst->length && bar > 0) {
            inst->lengthBars = std::ceil(end / bar - 1e-4f);
            inst->length = inst->lengthBars * bar;
        }
    });
    app.selectedMidiTrack = m->trackId;
    app.selectedPatternClip = instanceId;
    app.prSelection.clear();
}

int newPatternHere(App& app, int instanceId, bool copy) {
    const MidiPatternClip* m = app.project.midiClipById(instanceId);
    const Track* t = m ? midiTrack(app.project, m->trackId) : nullptr;
    if (!t) return 0;
    const int trackId = t->id;
    const int from = editedPattern(app.project, trackId, instanceId);
    int id = 0;
    app.doChange("New pattern here", [&] {
        id = copy ? duplicatePattern(app.project, trackId, from) : addPattern(app.project, trackId, "");
        if (id) setInstancePattern(app.project, instanceId, id);
    });
    app.selectedMidiTrack = trackId;
    app.selectedPatternClip = instanceId;
    app.prSelection.clear();
    return id;
}

int placePattern(App& app, int trackId, int patternId, float start) {
    const Track* t = midiTrack(app.project, trackId);
    if (!t || !t->patternById(patternId)) return 0;
    MidiPatternClip m;
    m.trackId = trackId;
    m.pattern = patternId;
    m.start = std::max(start, 0.0f);
    const float bpm = app.grid.bpm > 0 ? app.grid.bpm : 120.0f;
    m.length = std::max(4.0f * float(app.grid.beatsPerBar) * 60.0f / bpm, patternEnd(*t, patternId));
    int id = 0;
    app.doChange("Add pattern instance", [&] { id = app.project.addMidiClip(m); });
    if (id) {
        app.selectedMidiTrack = trackId;
        app.selectedPatternClip = id;
        app.selectedClips = {id};
    }
    return id;
}

}  // namespace qd
