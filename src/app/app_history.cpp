// Undo and redo, and keeping selections consistent with the project.
#include <unordered_set>

#include "app/app.h"

namespace qd {

void App::endMidiEdit(const char* label, ProjectState before) {
    history.push(label, std::move(before), project.captureState());
    pruneSelection();
    prunePrSelection();
    forgetStartedNotes();
}

void App::undo() {
    ProjectState s;
    if (!history.undo(s)) {
        toast("Nothing to undo");
        return;
    }
    engine.stopAll();
    project.restoreState(s);
    pruneSelection();
    prunePrSelection();
    forgetStartedVoices();
    toast("Undo");
}

void App::redo() {
    ProjectState s;
    if (!history.redo(s)) {
        toast("Nothing to redo");
        return;
    }
    engine.stopAll();
    project.restoreState(s);
    pruneSelection();
    prunePrSelection();
    forgetStartedVoices();
    toast("Redo");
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
            if (t.kind == 1 && t.noteById(id)) return false;
        return true;
    });
}

}  // namespace qd
