// Clip gestures of the arrangement: the start of a move, trim, fade or pattern
// drag, its per-frame arithmetic (snapping and limits) and its commit as one
// undo step. No drawing: the ghost fields of App carry the preview.
#include <algorithm>
#include <cstdio>
#include <cmath>

#include "app/app.h"
#include "doc/clip_edits.h"
#include "doc/clip_stretch.h"
#include "ui/arrangement/canvas.h"

namespace qd {

static bool ctrlHeld() { return ImGui::GetCurrentContext() && ImGui::GetIO().KeyCtrl; }

static float snapped(const App& app, float t) { return app.canvas.snapEnabled ? app.grid.snap(t, app.canvas.zoom) : t; }

// A press on a clip: a clip already selected keeps the selection; otherwise Ctrl
// adds it and a plain press selects it alone.
static void pressSelect(App& app, int clipId) {
    if (app.selectedClips.count(clipId)) return;
    if (!ctrlHeld()) app.selectedClips.clear();
    app.selectedClips.insert(clipId);
}

static void showGhostOf(App& app, const Clip& c) {
    app.canvas.ghostTrack = app.canvas.hoverTrack;
    app.canvas.ghostStart = c.start;
    app.canvas.ghostLength = c.length;
    app.canvas.ghostSampleId = c.sampleId;
    app.canvas.ghostVisible = true;
}

// Copies of every selected audio clip, in id order.
static void copySelectedClips(App& app) {
    app.canvas.dragStartClips.clear();
    for (int id : app.selectedClips)
        if (const Clip* c = app.project.clipById(id)) app.canvas.dragStartClips.push_back(*c);
}

static const Clip* startCopy(const App& app) {
    for (const Clip& c : app.canvas.dragStartClips)
        if (c.id == app.canvas.dragClipId) return &c;
    return nullptr;
}

static float sampleDuration(const App& app, int sampleId, float missing) {
    const Sample* s = app.project.sampleById(sampleId);
    return s ? s->durationSec() : missing;
}

void beginFade(App& app, const ImVec2&) {
    const Clip* c = app.project.clipById(app.canvas.hoverClipId);
    if (!c) return;
    pressSelect(app, c->id);
    app.canvas.dragStartClips.assign(1, *c);
    app.canvas.dragMode = app.canvas.hoverFade == -1 ? DragMode::FadeIn : DragMode::FadeOut;
    app.canvas.dragFadeLength = app.canvas.hoverFade == -1 ? c->fadeIn : c->fadeOut;
    app.canvas.dragClipId = c->id;
    app.canvas.dragMoved = false;
    showGhostOf(app, *c);
}

void beginResize(App& app, const ImVec2&) {
    const Clip* c = app.project.clipById(app.canvas.hoverClipId);
    if (!c) return;
    pressSelect(app, c->id);
    copySelectedClips(app);
    app.canvas.dragMode = app.canvas.hoverEdge == -1 ? DragMode::ResizeLeft : DragMode::ResizeRight;
    if (app.canvas.hoverEdge == 1 && ImGui::GetCurrentContext() && ImGui::GetIO().KeyAlt) {
        app.canvas.dragMode = DragMode::Stretch;  // this clip alone: the others stay where they are
        app.canvas.dragStartClips.assign(1, *c);
    }
    app.canvas.dragClipId = c->id;
    app.canvas.dragClipStart = c->start;
    app.canvas.dragMoved = false;
    showGhostOf(app, *c);
}

void beginMove(App& app, bool ctrl) {
    const Clip* c = app.project.clipById(app.canvas.hoverClipId);
    if (!c) return;
    if (!app.selectedClips.count(c->id)) {
        if (!ctrl) app.selectedClips.clear();
        app.selectedClips.insert(c->id);
    }
    copySelectedClips(app);
    app.canvas.dragMode = DragMode::Move;
    app.canvas.dragMoved = false;
    app.canvas.dragClipId = c->id;
    app.canvas.dragGrabTime = app.canvas.hoverTime;
    app.canvas.dragClipStart = c->start;
    showGhostOf(app, *c);
}

void beginPatternMove(App& app, int instanceId) {
    const MidiPatternClip* m = app.project.midiClipById(instanceId);
    if (!m) return;
    app.canvas.patternDrag.trackId = m->trackId;
    app.canvas.patternDrag.clipId = m->id;
    app.canvas.patternDrag.grabTime = app.canvas.hoverTime;
    app.canvas.patternDrag.start = m->start;
    app.canvas.patternDrag.before = app.project.captureState();
    app.canvas.patternDrag.moved = false;
    app.canvas.dragMode = DragMode::PatternMove;
    app.canvas.dragClipId = app.selectedPatternClip = m->id;
    app.selectedClips.insert(m->id);
}

void updateClipDrag(App& app, float t, float y, bool dragged) {
    if (app.canvas.dragMode == DragMode::PatternMove) {
        if (!dragged) return;
        MidiPatternClip* m = app.project.midiClipById(app.canvas.patternDrag.clipId);
        if (!m) return;
        float ns = std::max(0.0f, app.canvas.patternDrag.start + (t - app.canvas.patternDrag.grabTime));
        if (app.canvas.snapEnabled) ns = std::max(0.0f, snapped(app, ns));
        m->start = ns;  // live; recorded once at the release
        app.canvas.patternDrag.moved = std::fabs(ns - app.canvas.patternDrag.start) > 0.00001f;
        return;
    }
    const Clip* cp = startCopy(app);
    if (!cp) return;
    const Clip c = *cp;
    switch (app.canvas.dragMode) {
        case DragMode::Move: {
            int lane = -1;
            if (y > kRulerHeight) lane = canvasView(app).laneAt(y);
            else t = app.canvas.dragGrabTime;  // a pointer in the ruler does not move the clips in time
            float ns = snapped(app, c.start + (t - app.canvas.dragGrabTime));
            if (lane < 0) lane = std::max(0, trackIndexFromId(app, c.trackId));
            app.canvas.ghostTrack = lane;
            app.canvas.ghostStart = ns;
            app.canvas.ghostLength = c.length;
            app.canvas.ghostSampleId = c.sampleId;
            break;
        }
        case DragMode::ResizeLeft: {
            float s = snapped(app, t);
            float e = c.start + c.length;
            float ns = std::min(s, e - 3.0f / app.canvas.zoom);
            ns = std::max(ns, -sampleDuration(app, c.sampleId, 10.0f));
            if (c.pitchLock && c.rate > 0) ns = std::max(ns, c.start - c.srcStart * c.stretch / c.rate);
            app.canvas.ghostStart = ns;
            app.canvas.ghostLength = e - ns;
            break;
        }
        case DragMode::ResizeRight: {
            float s = snapped(app, t);
            float len = std::max(3.0f / app.canvas.zoom, s - c.start);
            if (c.pitchLock && c.rate > 0)
                len = std::min(len, (sampleDuration(app, c.sampleId, 10.0f) - c.srcStart) * c.stretch / c.rate);
            else if (!c.pitchLock)
                len = std::min(len, (c.srcEnd - c.srcStart) * app.canvas.zoom * 1000.0f);
            app.canvas.ghostStart = c.start;
            app.canvas.ghostLength = len;
            break;
        }
        case DragMode::Stretch: {
            // The length the stretch ratios allow, from the right edge.
            const float s = snapped(app, t);
            const float len = std::max(3.0f / app.canvas.zoom, s - c.start);
            app.canvas.ghostStart = c.start;
            Clip probe = c;
            setClipStretch(probe, stretchForLength(c, len));
            app.canvas.ghostLength = probe.length;
            break;
        }
        case DragMode::FadeIn:
        case DragMode::FadeOut: {
            if (!app.project.clipById(c.id)) return;
            float v = app.canvas.dragMode == DragMode::FadeIn ? t - c.start : c.start + c.length - t;
            app.canvas.dragFadeLength = std::clamp(v, 0.0f, c.length);
            break;
        }
        default: return;
    }
    // A press and release without travel is a click: it changes nothing.
    if (dragged) app.canvas.dragMoved = true;
}

void applyMoveCommit(App& app) {
    const Clip* cp = startCopy(app);
    if (!cp) return;
    commitClipMove(app.project, app.canvas.dragStartClips, app.canvas.ghostStart - cp->start, app.canvas.ghostTrack);
    app.toast("Moved clips", 2.0f);
}

void applyResizeCommit(App& app) {
    const Clip* cp = startCopy(app);
    if (!cp || !app.project.clipById(cp->id)) return;
    const int id = cp->id;
    commitClipTrim(app.project, app.canvas.dragStartClips, id, app.canvas.dragMode == DragMode::ResizeLeft,
                   app.canvas.ghostStart, app.canvas.ghostLength);
    const Clip* c = app.project.clipById(id);
    if (!c || c->pitchLock) {
        app.toast("Trimmed clip", 2.0f);
    } else {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Stretched clip (speed x%.2f)", c->rate);
        app.toast(msg, 2.0f);
    }
}

void applyFadeCommit(App& app) {
    const Clip* s = commitClipFade(app.project, app.canvas.dragClipId, app.canvas.dragMode == DragMode::FadeIn,
                                   app.canvas.dragFadeLength);
    if (!s) return;
    app.toast(s->fadeIn > 0 || s->fadeOut > 0 ? "Fade set" : "Fade removed", 2.0f);
}

// A click on a pattern instance opens it in the piano roll and moves the play position there.
static void openPatternInstance(App& app) {
    const MidiPatternClip* m = app.project.midiClipById(app.canvas.patternDrag.clipId);
    if (!m) return;
    app.pianoRoll.open = true;
    app.pianoRoll.focusRequest = true;
    app.selectedPatternClip = m->id;
    // The piano roll opens one bar before the first note.
    if (const Track* t = app.project.trackById(m->trackId); t && !t->notes.empty()) {
        float bar = 60.0f / app.project.bpm * float(app.grid.beatsPerBar);
        app.pianoRoll.scrollX = std::max(0.0f, (t->notes.front().start - bar) * app.pianoRoll.zoom);
    }
    app.playhead = m->start;
    app.forgetStartedVoices();
}

void finishClipDrag(App& app) {
    switch (app.canvas.dragMode) {
        case DragMode::Move:
            if (app.canvas.dragMoved) app.doChange("Move clips", [&] { applyMoveCommit(app); });
            break;
        case DragMode::ResizeLeft:
        case DragMode::ResizeRight:
            if (app.canvas.dragMoved) app.doChange("Resize clip", [&] { applyResizeCommit(app); });
            break;
        case DragMode::Stretch:
            if (const Clip* cp = startCopy(app); cp && app.canvas.dragMoved)
                stretchClip(app, cp->id, stretchForLength(*cp, app.canvas.ghostLength));
            break;
        case DragMode::FadeIn:
        case DragMode::FadeOut:
            if (app.canvas.dragMoved) app.doChange("Fade clip", [&] { applyFadeCommit(app); });
            break;
        case DragMode::PatternMove:
            if (app.canvas.patternDrag.moved) app.endMidiEdit("Move pattern", app.canvas.patternDrag.before);
            else openPatternInstance(app);
            app.canvas.patternDrag = PatternDrag{};
            break;
        default: break;
    }
    app.canvas.dragMode = DragMode::None;
    app.canvas.ghostVisible = false;
    app.canvas.dragStartClips.clear();
}

}  // namespace qd
