// Undo and redo, and keeping selections consistent with the project.
#include <unordered_set>

#include "app/app.h"

namespace qd {

void App::endMidiEdit(const char* label, ProjectState before) {
    history.push(label, std::move(before), project.captureState());
    dropUnreachableSamples(history, project);
    pruneSelection();
    prunePrSelection();
    forgetStartedNotes();
}

// Puts a state from the history back: voices stop, selections and the
// transport's started-sets follow the restored project.
void App::applyHistoryState(bool found, const ProjectState& s, const char* done, const char* nothing) {
    if (!found) {
        toast(nothing);
        return;
    }
    engine.stopAll();
    project.restoreState(s);
    pruneSelection();
    prunePrSelection();
    forgetStartedVoices();
    toast(done);
}

void App::undo() {
    ProjectState s;
    bool found = history.undo(s);
    applyHistoryState(found, s, "Undo", "Nothing to undo");
}

void App::redo() {
    ProjectState s;
    bool found = history.redo(s);
    applyHistoryState(found, s, "Redo", "Nothing to redo");
}

void App::pruneSelection() {
    if (selectedClips.size() <= 16) {
        std::erase_if(selectedClips, [this](int id) { return !project.clipById(id) && !project.midiClipById(id); });
        return;
    }
    // Large selections (a cut across a big arrangement) would make one lookup per id quadratic.
    std::unordered_set<int> live;
    live.reserve(project.clips.size() + project.midiClips.size());
    for (const Clip& c : project.clips) live.insert(c.id);
    for (const MidiPatternClip& m : project.midiClips) live.insert(m.id);
    std::erase_if(selectedClips, [&](int id) { return !live.count(id); });
}

void App::prunePrSelection() {
    std::erase_if(prSelection, [this](int id) {
        for (const Track& t : project.tracks)
            if (t.kind == kTrackMidi && t.noteById(id)) return false;
        return true;
    });
}

}  // namespace qd
