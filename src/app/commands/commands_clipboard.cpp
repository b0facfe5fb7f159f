// Copy, cut, paste, duplicate and delete of the arrangement selection.
#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "doc/clip_edits.h"

namespace qd {

void copySelection(App& app) {
    app.midiClipboard.clear();
    app.patternClipboard.clear();
    app.clipClipboard.clear();
    float ref = 0;
    bool haveRef = false;
    for (int id : app.selectedClips)
        if (const MidiPatternClip* m = app.project.midiClipById(id)) {
            ref = haveRef ? std::min(ref, m->start) : m->start;
            haveRef = true;
        }
    for (int id : app.selectedClips) {
        if (const Clip* c = app.project.clipById(id)) app.clipClipboard.push_back(*c);
        else if (const MidiPatternClip* m = app.project.midiClipById(id)) app.patternClipboard.push_back(*m);
    }
    for (MidiPatternClip& m : app.patternClipboard) m.start -= ref;
    char buf[96];
    std::snprintf(buf, sizeof buf, "Copied %d audio / %d pattern clip(s)", int(app.clipClipboard.size()),
                  int(app.patternClipboard.size()));
    app.toast(buf, 3.0f);
}

void cutSelection(App& app) {
    copySelection(app);
    if (!app.selectedClips.empty()) deleteSelection(app);
}

void pasteAt(App& app, float t, int trackIndex, bool createTrack) {
    const int nTracks = int(app.project.tracks.size());
    const bool validIndex = trackIndex >= 0 && trackIndex < nTracks;
    auto firstAudioTrack = [&]() -> int {
        for (const Track& tr : app.project.tracks)
            if (tr.kind != kTrackMidi) return tr.id;
        return 0;
    };

    if (app.clipClipboard.empty() && app.patternClipboard.empty()) {
        if (app.sampleClipboard == 0) return;
        const Sample* s = app.project.sampleById(app.sampleClipboard);
        if (!s) {
            app.sampleClipboard = 0;
            return;
        }
        const int sampleId = s->id;
        const double dur = s->durationSec();
        int target = validIndex && app.project.tracks[size_t(trackIndex)].kind != kTrackMidi ? app.project.tracks[size_t(trackIndex)].id
                                                                                  : firstAudioTrack();
        if (!target) {
            if (!createTrack) return;
            target = app.project.addTrack("Paste");
        }
        if (app.canvas.snapEnabled) t = app.grid.snap(t, app.canvas.zoom);
        const double t0 = std::max(0.0, double(t));
        const double T = firstFreeAnchor(app.project, target, t0, 0.0, dur);
        int id = insertSampleAt(app, sampleId, target, T);
        if (id > 0) app.selectedClips = {id};
        if (T > t0) app.toast("Sample placed after the clip already at the cursor", 3.0f);
        return;
    }

    if (app.canvas.snapEnabled) t = app.grid.snap(t, app.canvas.zoom);
    double T = t;
    app.doChange(app.patternClipboard.empty() ? "Paste clips" : "Paste clips and patterns", [&] {
        std::set<int> added;
        for (const MidiPatternClip& pc : app.patternClipboard) {
            MidiPatternClip m = pc;
            m.id = 0;
            m.start = std::max(0.0f, t + pc.start);
            // A pattern deleted since the copy: the instance plays the track's first.
            if (const Track* tr = app.project.trackById(m.trackId); tr && !tr->patternById(m.pattern))
                m.pattern = tr->firstPattern();
            if (int id = app.project.addMidiClip(m)) added.insert(id);
        }
        if (!app.clipClipboard.empty()) {
            int target = 0;
            if (validIndex) {
                if (app.project.tracks[size_t(trackIndex)].kind != kTrackMidi) target = app.project.tracks[size_t(trackIndex)].id;
            } else {
                const Track* src = app.project.trackById(app.clipClipboard.front().trackId);
                target = src && src->kind != kTrackMidi ? src->id : firstAudioTrack();
            }
            if (!target && createTrack) target = app.project.addTrack("Paste");
            if (target) {
                const Clip& f = app.clipClipboard.front();
                double g = 0, h = 0;
                for (const Clip& c : app.clipClipboard) {
                    g = std::min(g, double(c.start) - f.start);
                    h = std::max(h, double(c.start) - f.start + c.length);
                }
                T = firstFreeAnchor(app.project, target, t, g, h);
                const float fStart = f.start;
                for (const Clip& src : app.clipClipboard) {
                    Clip c = src;
                    c.id = 0;
                    c.trackId = target;
                    c.start = float(double(src.start) - fStart + T);
                    added.insert(app.project.addClip(std::move(c)));
                }
            }
        }
        app.selectedClips = std::move(added);
    });
    if (T > t) app.toast("Pasted sample placed after the clip already at the cursor", 3.0f);
}

void duplicateSelection(App& app) {
    if (app.selectedClips.empty()) return;
    app.doChange("Duplicate clips", [&] {
        std::set<int> added;
        for (int id : app.selectedClips) {
            if (const Clip* src = app.project.clipById(id)) {
                Clip c = *src;
                c.id = 0;
                c.start = src->start + src->length;
                added.insert(app.project.addClip(std::move(c)));
            } else if (const MidiPatternClip* m = app.project.midiClipById(id)) {
                MidiPatternClip copy = *m;
                copy.id = 0;
                copy.start = m->start + m->length;
                if (int nid = app.project.addMidiClip(copy)) added.insert(nid);
            }
        }
        app.selectedClips = std::move(added);
    });
}

void deleteSelection(App& app) {
    if (app.selectedClips.empty()) return;
    app.doChange("Delete clips", [&] {
        for (int id : app.selectedClips) {
            app.project.removeClip(id);
            app.project.removeMidiClip(id);
        }
    });
    app.selectedClips.clear();
}

}  // namespace qd
