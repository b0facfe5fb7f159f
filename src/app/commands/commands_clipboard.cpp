// Copy, cut, paste, duplicate and delete of the arrangement selection.
#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "doc/clip_edits.h"

namespace qd {

void App::copySelection() {
    midiClipboard.clear();
    patternClipboard.clear();
    clipClipboard.clear();
    float ref = 0;
    bool haveRef = false;
    for (int id : selectedClips)
        if (const MidiPatternClip* m = project.midiClipById(id)) {
            ref = haveRef ? std::min(ref, m->start) : m->start;
            haveRef = true;
        }
    for (int id : selectedClips) {
        if (const Clip* c = project.clipById(id)) clipClipboard.push_back(*c);
        else if (const MidiPatternClip* m = project.midiClipById(id)) patternClipboard.push_back(*m);
    }
    for (MidiPatternClip& m : patternClipboard) m.start -= ref;
    char buf[96];
    std::snprintf(buf, sizeof buf, "Copied %d audio / %d pattern clip(s)", int(clipClipboard.size()),
                  int(patternClipboard.size()));
    toast(buf, 3.0f);
}

void App::cutSelection() {
    copySelection();
    if (!selectedClips.empty()) deleteSelection();
}

void App::pasteAt(float t, int trackIndex, bool createTrack) {
    const int nTracks = int(project.tracks.size());
    const bool validIndex = trackIndex >= 0 && trackIndex < nTracks;
    auto firstAudioTrack = [&]() -> int {
        for (const Track& tr : project.tracks)
            if (tr.kind != kTrackMidi) return tr.id;
        return 0;
    };

    if (clipClipboard.empty() && patternClipboard.empty()) {
        if (sampleClipboard == 0) return;
        const Sample* s = project.sampleById(sampleClipboard);
        if (!s) {
            sampleClipboard = 0;
            return;
        }
        const int sampleId = s->id;
        const double dur = s->durationSec();
        int target = validIndex && project.tracks[size_t(trackIndex)].kind != kTrackMidi ? project.tracks[size_t(trackIndex)].id
                                                                                  : firstAudioTrack();
        if (!target) {
            if (!createTrack) return;
            target = project.addTrack("Paste");
        }
        if (canvas.snapEnabled) t = grid.snap(t, canvas.zoom);
        const double t0 = std::max(0.0, double(t));
        const double T = firstFreeAnchor(project, target, t0, 0.0, dur);
        int id = insertSampleAt(sampleId, target, T);
        if (id > 0) selectedClips = {id};
        if (T > t0) toast("Sample placed after the clip already at the cursor", 3.0f);
        return;
    }

    if (canvas.snapEnabled) t = grid.snap(t, canvas.zoom);
    double T = t;
    doChange(patternClipboard.empty() ? "Paste clips" : "Paste clips and patterns", [&] {
        std::set<int> added;
        for (const MidiPatternClip& pc : patternClipboard) {
            MidiPatternClip m = pc;
            m.id = 0;
            m.start = std::max(0.0f, t + pc.start);
            if (int id = project.addMidiClip(m)) added.insert(id);
        }
        if (!clipClipboard.empty()) {
            int target = 0;
            if (validIndex) {
                if (project.tracks[size_t(trackIndex)].kind != kTrackMidi) target = project.tracks[size_t(trackIndex)].id;
            } else {
                const Track* src = project.trackById(clipClipboard.front().trackId);
                target = src && src->kind != kTrackMidi ? src->id : firstAudioTrack();
            }
            if (!target && createTrack) target = project.addTrack("Paste");
            if (target) {
                const Clip& f = clipClipboard.front();
                double g = 0, h = 0;
                for (const Clip& c : clipClipboard) {
                    g = std::min(g, double(c.start) - f.start);
                    h = std::max(h, double(c.start) - f.start + c.length);
                }
                T = firstFreeAnchor(project, target, t, g, h);
                const float fStart = f.start;
                for (const Clip& src : clipClipboard) {
                    Clip c = src;
                    c.id = 0;
                    c.trackId = target;
                    c.start = float(double(src.start) - fStart + T);
                    added.insert(project.addClip(std::move(c)));
                }
            }
        }
        selectedClips = std::move(added);
    });
    if (T > t) toast("Pasted sample placed after the clip already at the cursor", 3.0f);
}

void App::duplicateSelection() {
    if (selectedClips.empty()) return;
    doChange("Duplicate clips", [&] {
        std::set<int> added;
        for (int id : selectedClips) {
            if (const Clip* src = project.clipById(id)) {
                Clip c = *src;
                c.id = 0;
                c.start = src->start + src->length;
                added.insert(project.addClip(std::move(c)));
            } else if (const MidiPatternClip* m = project.midiClipById(id)) {
                MidiPatternClip copy = *m;
                copy.id = 0;
                copy.start = m->start + m->length;
                if (int nid = project.addMidiClip(copy)) added.insert(nid);
            }
        }
        selectedClips = std::move(added);
    });
}

void App::deleteSelection() {
    if (selectedClips.empty()) return;
    doChange("Delete clips", [&] {
        for (int id : selectedClips) {
            project.removeClip(id);
            project.removeMidiClip(id);
        }
    });
    selectedClips.clear();
}

}  // namespace qd
