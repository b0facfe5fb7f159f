// The .mid file commands: the document's import and export with a toast.
#include "app/commands/midi_file_commands.h"

#include "app/app.h"
#include "doc/midi_transfer.h"

namespace qd {

bool isMidiFilePath(const std::string& path) {
    const std::string ext = extOf(path);
    return ext == ".mid" || ext == ".midi";
}

bool importMidiPath(App& app, const std::string& path) {
    MidiFile file;
    std::string msg;
    if (!midiReadFile(path, file, msg)) {
        app.toast(msg, 4.0f);
        return false;
    }
    size_t notes = 0;
    for (const MidiFileTrack& t : file.tracks) notes += t.notes.size();
    if (notes == 0) {
        app.toast("MIDI file: no notes to import", 4.0f);
        return false;
    }
    const size_t before = app.project.tracks.size();
    DocResult r;
    app.doChange("Import MIDI", [&] { r = importMidi(app.project, file, app.doc.currentSoundFont(), fileLeaf(path)); });
    if (r.ok && app.project.tracks.size() > before) {
        const int id = app.project.tracks[before].id;
        app.selectedMidiTrack = id;
        for (const MidiPatternClip& m : app.project.midiClips)
            if (m.trackId == id) app.selectedPatternClip = m.id;
        app.prSelection.clear();
    }
    app.toast(r.message, 5.0f);
    return r.ok;
}

bool exportMidiPath(App& app, const std::string& path) {
    const DocResult r = exportMidi(app.doc, isMidiFilePath(path) ? path : path + ".mid");
    app.toast(r.message, 3.0f);
    return r.ok;
}

}  // namespace qd
