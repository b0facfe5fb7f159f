// MIDI tracks, pattern instances and track settings.
#include <algorithm>

#include "app/app.h"
#include "doc/midi_edits.h"

namespace qd {

float App::defaultInstanceLength(const Track& t) const { return qd::defaultInstanceLength(t, grid); }

int App::addMidiTrack(const std::string& name) {
    int id = 0;
    doChange("New MIDI track", [&] {
        id = project.addTrack(name.empty() ? "Synth" : name);
        Track& t = *project.trackById(id);
        t.kind = kTrackMidi;
        t.instrument = "Dazar";
        t.program = 0;
        t.transpose = 0;
        MidiPatternClip m;
        m.trackId = id;
        m.length = 4.0f * float(grid.beatsPerBar) * 60.0f / (grid.bpm > 0 ? grid.bpm : 120.0f);
        selectedPatternClip = project.addMidiClip(m);
        selectedMidiTrack = id;
    });
    return id;
}

int App::addMidiPatternInstance(int trackId, float start) {
    const Track* t = midiTrack(project, trackId);
    if (!t) return 0;
    MidiPatternClip m;
    m.trackId = trackId;
    m.start = std::max(start, 0.0f);
    m.length = defaultInstanceLength(*t);
    int id = 0;
    doChange("Add pattern instance", [&] { id = project.addMidiClip(m); });
    return id;
}

int App::duplicateMidiTrack(int trackId) {
    if (!midiTrack(project, trackId)) return 0;
    int id = 0;
    doChange("Duplicate pattern", [&] {
        Track copy = *project.trackById(trackId);
        copy.id = project.nextId++;
        copy.name += " copy";
        copy.clipIds.clear();
        for (MidiNote& n : copy.notes) n.id = project.nextId++;
        MidiPatternClip m;
        m.trackId = copy.id;
        m.length = defaultInstanceLength(copy);
        id = copy.id;
        project.tracks.push_back(std::move(copy));
        selectedPatternClip = project.addMidiClip(m);
    });
    return id;
}

void App::removeMidiTrack(int trackId) {
    if (!midiTrack(project, trackId)) return;
    doChange("Delete pattern", [&] {
        project.removeTrack(trackId);
        if (selectedMidiTrack == trackId) {
            selectedMidiTrack = 0;
            for (const Track& t : project.tracks)
                if (t.kind == kTrackMidi) {
                    selectedMidiTrack = t.id;
                    break;
                }
        }
        prSelection.clear();
    });
}

void App::setTrackInstrument(int trackId, const std::string& instrument, int program) {
    if (!midiTrack(project, trackId)) return;
    doChange("Set instrument", [&] {
        Track* t = project.trackById(trackId);
        t->instrument = instrument;
        t->program = program;
    });
}

void App::setTrackTranspose(int trackId, int semitones) {
    if (!midiTrack(project, trackId)) return;
    doChange("Set transpose", [&] { project.trackById(trackId)->transpose = semitones; });
}

void App::setTrackSynthParam(int trackId, int param, float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    if (!midiTrack(project, trackId)) return;
    doChange("Synth param", [&] {
        SynthParams& s = project.trackById(trackId)->synth;
        s[param >= 0 && param <= 2 ? param : 3] = value;
    });
}

void App::setTrackGain(int trackId, float gain) {
    gain = std::clamp(gain, 0.0f, 1.6f);
    if (!project.trackById(trackId)) return;
    doChange("Track volume", [&] { project.trackById(trackId)->gain = gain; });
}

void App::setTrackMute(int trackId, bool muted) {
    if (!project.trackById(trackId)) return;
    doChange("Mute track", [&] { project.trackById(trackId)->mute = muted; });
}

}  // namespace qd
