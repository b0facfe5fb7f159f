// Saving, opening and starting projects.
#include "app/app.h"
#include "audio/sample_loader.h"
#include "model/file_io.h"

namespace qd {

std::string App::buildProjectText(const PathMapper& mapper) const { return qd::buildProjectText(project, mapper); }

bool App::saveProjectPath(const std::string& path) {
    std::string target = absolutePath(withExtension(path, ".qdmp"));
    std::string text = buildProjectText(relativePathMapper(dirOf(target)));
    if (!writeFileAtomic(target, text.data(), text.size())) {
        toast("Cannot write project file");
        return false;
    }
    project.path = target;
    keepPackageFolderIfUsed(target);
    markSaved();
    removeRecovery();  // the work is safe in the project file now
    toast("Project saved");
    return true;
}

// The one place where opening a project decodes its samples.
static bool decodeProjectSample(const std::string& path, Sample& out) {
    char err[256];
    return loadAudioFile(path.c_str(), out, err, sizeof err);
}

bool App::openProjectPath(const std::string& path) {
    std::string text;
    if (!readFileText(path, text)) {
        toast("Cannot open project file");
        return false;
    }
    Project fresh;
    fresh.path = absolutePath(path);  // however it was named: later saves go there whatever the working folder
    ProjectReadOptions opt;
    opt.dir = dirOf(fresh.path);
    opt.gridBpm = grid.bpm;
    opt.gridBeatsPerBar = grid.beatsPerBar;
    opt.decode = decodeProjectSample;
    readProjectText(text, opt, fresh);
    installProject(std::move(fresh));
    toast("Project opened");
    return true;
}

bool App::newProject() {
    engine.stopAll();
    project.clear();
    addDefaultProjectTracks(project);
    installProject(std::move(project));
    toast("New project");
    return true;
}

bool App::openProjectOrPackage(const std::string& path) {
    return extOf(path) == ".vdp" ? openPackagePath(path) : openProjectPath(path);
}

void App::installProject(Project&& fresh) {
    engine.stopAll();  // voices point into the old pool's sample data
    removePackageFolder();  // the samples are in memory; the unpacked copies go with the old project
    if (&fresh != &project) project = std::move(fresh);
    history.clear();
    markSaved();  // what was just opened or started is the saved state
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
    playing = false;
    playhead = 0;
    pruneSelection();
    prunePrSelection();
}

}  // namespace qd
