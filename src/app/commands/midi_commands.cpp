// MIDI tracks, pattern instances and track settings.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "doc/midi_edits.h"

namespace qd {

float defaultInstanceLength(const App& app, const Track& t) { return qd::defaultInstanceLength(t, app.grid); }

int addMidiTrack(App& app, const std::string& name) {
    int id = 0;
    app.doChange("New MIDI track", [&] {
        id = app.project.addTrack(name.empty() ? "Synth" : name);
        Track& t = *app.project.trackById(id);
        t.kind = kTrackMidi;
        t.instrument = "Dazar";
        t.program = 0;
        t.transpose = 0;
        ensurePatterns(t);
        MidiPatternClip m;
        m.trackId = id;
        m.length = 4.0f * float(app.grid.beatsPerBar) * 60.0f / (app.grid.bpm > 0 ? app.grid.bpm : 120.0f);
        app.selectedPatternClip = app.project.addMidiClip(m);
        app.selectedMidiTrack = id;
    });
    return id;
}

int addMidiPatternInstance(App& app, int trackId, float start) {
    const Track* t = midiTrack(app.project, trackId);
    if (!t) return 0;
    MidiPatternClip m;
    m.trackId = trackId;
    m.start = std::max(start, 0.0f);
    m.length = defaultInstanceLength(app, *t);
    int id = 0;
    app.doChange("Add pattern instance", [&] { id = app.project.addMidiClip(m); });
    return id;
}

int duplicateMidiTrack(App& app, int trackId) {
    if (!midiTrack(app.project, trackId)) return 0;
    int id = 0;
    app.doChange("Duplicate pattern", [&] {
        Track copy = *app.project.trackById(trackId);
        copy.id = app.project.nextId++;
        copy.name += " copy";
        copy.clipIds.clear();
        for (MidiNote& n : copy.notes) n.id = app.project.nextId++;
        ensurePatterns(copy);
        // The copy's instance plays its first pattern; the copy's later patterns keep
        // their ids, which only their own track's notes and instances name.
        MidiPatternClip m;
        m.pattern = copy.firstPattern();
        m.trackId = copy.id;
        m.length = defaultInstanceLength(app, copy);
        id = copy.id;
        app.project.tracks.push_back(std::move(copy));
        app.selectedPatternClip = app.project.addMidiClip(m);
    });
    return id;
}

void removeMidiTrack(App& app, int trackId) {
    if (!midiTrack(app.project, trackId)) return;
    app.doChange("Delete pattern", [&] {
        app.project.removeTrack(trackId);
        if (app.selectedMidiTrack == trackId) {
            app.selectedMidiTrack = 0;
            for (const Track& t : app.project.tracks)
                if (t.kind == kTrackMidi) {
                    app.selectedMidiTrack = t.id;
                    break;
                }
        }
        app.prSelection.clear();
    });
}

void setTrackInstrument(App& app, int trackId, const std::string& instrument, int program) {
    if (!midiTrack(app.project, trackId)) return;
    app.doChange("Set instrument", [&] {
        Track* t = app.project.trackById(trackId);
        t->instrument = instrument;
        t->program = program;
    });
}

void setTrackTranspose(App& app, int trackId, int semitones) {
    if (!midiTrack(app.project, trackId)) return;
    app.doChange("Set transpose", [&] { app.project.trackById(trackId)->transpose = semitones; });
}

void setTrackSynthParam(App& app, int trackId, int param, float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    if (!midiTrack(app.project, trackId)) return;
    app.doChange("Synth param", [&] {
        SynthParams& s = app.project.trackById(trackId)->synth;
        s[param >= 0 && param <= 2 ? param : 3] = value;
    });
}

void setTrackGain(App& app, int trackId, float gain) {
    gain = std::clamp(gain, 0.0f, 1.6f);
    if (!app.project.trackById(trackId)) return;
    app.doChange("Track volume", [&] { app.project.trackById(trackId)->gain = gain; });
}

void setTrackPan(App& app, int trackId, float pan) {
    pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    const Track* t = app.project.trackById(trackId);
    if (!t || t->pan == pan) return;
    app.doChange("Track pan", [&] { app.project.trackById(trackId)->pan = pan; });
}

void setTrackMute(App& app, int trackId, bool muted) {
    if (!app.project.trackById(trackId)) return;
    app.doChange("Mute track", [&] { app.project.trackById(trackId)->mute = muted; });
}

}  // namespace qd
