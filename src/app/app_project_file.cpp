// The file commands: each runs the document's operation, then shows its message
// and brings the view state in line with the document.
#include "app/app.h"

namespace qd {

std::string App::buildProjectText(const PathMapper& mapper) const { return qd::buildProjectText(project, mapper); }

bool App::saveProjectPath(const std::string& path) {
    DocResult r = doc.saveProject(path);
    if (r.ok) {
        noteRecent(places, project.path);
        markSaved();
        removeRecovery(*this);  // the work is safe in the project file now
    }
    toast(r.message);
    return r.ok;
}

bool App::openProjectPath(const std::string& path) {
    DocResult r = doc.openProject(path, grid);
    if (r.ok) projectReplaced();
    toast(r.message);
    return r.ok;
}

bool App::newProject() {
    DocResult r = doc.newProject();
    projectReplaced();
    toast(r.message);
    return true;
}

bool App::openProjectOrPackage(const std::string& path) {
    const bool ok = extOf(path) == ".vdp" ? openPackagePath(path) : openProjectPath(path);
    if (ok) noteRecent(places, path);
    return ok;
}

bool App::openPackagePath(const std::string& path) {
    DocResult r = doc.openPackage(path, grid);
    if (r.ok) projectReplaced();
    toast(r.message);
    return r.ok;
}

bool App::exportPackagePath(const std::string& path) {
    DocResult r = doc.exportPackage(path);
    toast(r.message);
    return r.ok;
}

bool App::selectSoundFont(const std::string& path) {
    DocResult r = doc.loadSoundFont(path);
    if (r.ok) {
        const SoundFont* bank = doc.currentSoundFont();
        engine.setSoundFonts(doc.soundFontList());
        engine.setSf2(bank, bank->name.c_str());  // also silences SoundFont notes already sounding
    }
    toast(r.message, 3.0f);
    return r.ok;
}

void App::installProject(Project&& fresh) {
    doc.replaceProject(std::move(fresh));
    projectReplaced();
}

void App::projectReplaced() {
    markSaved();  // what was just opened or started is the saved state
    if (audioRec.armedTrack) armAudioTrack(*this, audioRec.armedTrack);  // its track was the old project's
    if (!project.path.empty()) lookForOrphanTakes(*this);
    engine.setSoundFonts(doc.soundFontList());  // the banks the opened project brought
    forgetStartedVoices();
    selectedClips.clear();
    prSelection.clear();
    clipClipboard.clear();
    patternClipboard.clear();
    sampleClipboard = 0;
    midiClipboard.clear();
    rangeActive = false;
    rangeStart = rangeEnd = 0;
    rangeTrackId = 0;
    canvas.hoverClipId = canvas.ctxClipId = 0;
    selectedMidiTrack = 0;
    selectedPatternClip = 0;
    for (const Track& t : project.tracks)
        if (t.kind == kTrackMidi) {
            selectedMidiTrack = t.id;
            break;
        }
    for (const MidiPatternClip& m : project.midiClips)
        if (selectedMidiTrack != 0 && m.trackId == selectedMidiTrack) {
            selectedPatternClip = m.id;
            break;
        }
    pianoRoll.open = selectedMidiTrack != 0;  // it opens on the first MIDI track's pattern, or stays closed
    playing = false;
    playhead = 0;
    pruneSelection();
    prunePrSelection();
}

}  // namespace qd
