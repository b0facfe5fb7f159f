// The arrangement panel: window "ARRANGEMENT" with the tool strip and the canvas
// child. Each frame: scroll clamps, wheel zoom and pan, drawing, the knife
// preview and the band, the scrollbar, hover hit-testing, the ruler, the knife,
// presses and drags in the lanes, the context menu and the pool drop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "ui/common/dock.h"
#include "ui/arrangement/bars.h"
#include "ui/arrangement/canvas.h"
#include "ui/arrangement/canvas_menu.h"
#include "ui/arrangement/param_lanes.h"
#include "ui/arrangement/track_headers.h"
#include "ui/common/theme.h"

namespace qd {

CanvasView canvasView(const App& app) {
    return CanvasView{app.canvas.zoom, app.canvas.scrollX, app.canvas.scrollY, app.canvas.headerWidth,
                      laneExtras(app.canvas, app.project)};
}

namespace {

// Everything a canvas frame needs about the pointer, canvas-relative.
struct Pointer {
    ImVec2 origin, size;
    float x = 0, y = 0;
    bool inside = false;  // inside the canvas rectangle and the window is hovered
    bool inLanes = false;  // x >= headerWidth, 26 <= y < height - 14
    bool inRuler = false;  // 0 <= y < 26, x >= headerWidth
};

float snappedTime(const App& app, float t) { return app.canvas.snapEnabled ? app.grid.snap(t, app.canvas.zoom) : t; }

void approach(float& level, float target, float halfLife, float dt) {
    if (dt <= 0) return;
    level += (1.0f - std::exp(-dt * 0.69314718f / halfLife)) * (target - level);
}

bool validLane(const App& app, int lane) { return lane >= 0 && lane < int(app.project.tracks.size()); }

void clampScroll(App& app, const ImVec2& size) {
    CanvasView v = canvasView(app);
    app.canvas.scrollX = std::clamp(app.canvas.scrollX, 0.0f, maxScrollX(v, app.project.lengthSec(), app.grid.bpm, size.x));
    app.canvas.scrollY = std::clamp(app.canvas.scrollY, 0.0f, maxScrollY(v, app.project.tracks.size(), size.y));
}

void wheelAndPan(App& app, const Pointer& p) {
    ImGuiIO& io = ImGui::GetIO();
    if (p.inside) {
        float wheel = io.MouseWheel;
        bool zoomHere = (p.y < kRulerHeight && p.x >= app.canvas.headerWidth) ||
                        (p.x >= app.canvas.headerWidth && io.KeyCtrl && p.y < p.size.y - kScrollbarHeight);
        if (wheel != 0) {
            if (zoomHere) {
                ZoomResult z = zoomAbout(canvasView(app), p.x, wheel);
                app.canvas.zoom = z.zoom;
                app.canvas.scrollX = z.scrollX;
            } else if (io.KeyShift) {
                app.canvas.scrollX -= wheel * kWheelScrollPx;
            } else {
                app.canvas.scrollY -= wheel * kWheelScrollPx;
            }
        }
        if (io.MouseWheelH != 0) app.canvas.scrollX += kWheelScrollPx * io.MouseWheelH;
    }
    if (ImGui::IsMouseDown(2)) {
        ImVec2 m(p.x, p.y);
        if (app.canvas.panning) {
            app.canvas.scrollX -= m.x - app.canvas.panLastMouse.x;
            app.canvas.scrollY -= m.y - app.canvas.panLastMouse.y;
        }
        app.canvas.panning = true;
        app.canvas.panLastMouse = m;
    } else {
        app.canvas.panning = false;
    }
}

// ---- knife preview, MIDI-lane hint, band -------------------------------------------------------

void drawKnifePreview(App& app, ImDrawList* dl, const Pointer& p) {
    CanvasView v = canvasView(app);
    ImVec2 o = p.origin;
    float t = snappedTime(app, v.xToTime(p.x));
    float lo = t, hi = t;
    bool swipe = app.canvas.knifeActive;
    if (swipe) {
        lo = std::min(app.canvas.knifeStart, t);
        hi = std::max(app.canvas.knifeStart, t);
        dl->AddRectFilled(ImVec2(o.x + v.timeToX(lo), o.y + kRulerHeight),
                          ImVec2(o.x + v.timeToX(hi), o.y + p.size.y - kScrollbarHeight), 0x1C3CAAFF);
        dl->AddLine(ImVec2(o.x + v.timeToX(lo) + 0.5f, o.y + kRulerHeight),
                    ImVec2(o.x + v.timeToX(lo) + 0.5f, o.y + p.size.y - kScrollbarHeight), 0xB460C4FF);
    }
    float x = v.timeToX(hi);
    ImU32 accent = palette()[kPalAccent];
    dl->AddRectFilled(ImVec2(o.x + x - 3, o.y), ImVec2(o.x + x + 4, o.y + p.size.y - kScrollbarHeight), 0x0E3CAAFF);
    dl->AddLine(ImVec2(o.x + x + 0.5f, o.y), ImVec2(o.x + x + 0.5f, o.y + p.size.y - kScrollbarHeight), accent);
    dl->AddTriangleFilled(ImVec2(o.x + x - 5, o.y + 1), ImVec2(o.x + x + 5, o.y + 1), ImVec2(o.x + x, o.y + 26), accent);

    // Dashed cut marks on the visible audio lanes.
    ImU32 mark = (ImU32(14 + int(46 * (0.6f + 0.4f * std::sin(7 * float(ImGui::GetTime()))))) << 24) | 0x60C4FF;
    float leftT = v.xToTime(v.headerWidth), rightT = v.xToTime(p.size.x);
    const ClipIndex& index = app.canvas.clipIndex;
    for (size_t i = 0; i < app.project.tracks.size(); ++i) {
        const Track& tr = app.project.tracks[i];
        float top = v.laneTop(int(i));
        if (tr.kind != kTrackAudio || top + kLaneHeight < kRulerHeight || top > p.size.y) continue;
        for (int id : tr.clipIds) {
            const Clip* c = index.get(id);
            if (!c || c->start > rightT || c->start + c->length < leftT) continue;
            float cuts[2];
            int n = 0;
            if (swipe) {
                if (c->start + c->length <= lo || c->start >= hi) continue;
                cuts[n++] = lo;
                cuts[n++] = hi;
            } else {
                cuts[n++] = t;
            }
            for (int k = 0; k < n; ++k) {
                float ct = cuts[k];
                if (!(ct > c->start + 0.0005f && ct < c->start + c->length - 0.0005f)) continue;
                float cx = o.x + v.timeToX(ct);
                for (float y = top + 5; y < top + 41; y += 10)
                    dl->AddLine(ImVec2(cx, o.y + y), ImVec2(cx, o.y + std::min(y + 5, top + 41)), mark,
                                swipe ? 1.5f : 1.0f);
            }
        }
    }
}

void drawMidiHint(App& app, ImDrawList* dl, const Pointer& p) {
    CanvasView v = canvasView(app);
    int lane = v.laneAt(p.y);
    if (!validLane(app, lane) || app.project.tracks[size_t(lane)].kind != kTrackMidi || v.rowAt(p.y).row >= 0) return;
    ImVec2 o = p.origin;
    float top = v.laneTop(lane);
    dl->PushClipRect(ImVec2(o.x + v.headerWidth, o.y + kRulerHeight), ImVec2(o.x + p.size.x, o.y + p.size.y), true);
    ImVec2 a(o.x + v.headerWidth, o.y + top), b(o.x + p.size.x, o.y + top + kLaneHeight);
    dl->AddRectFilled(a, b, 0x0A4FDFDF);
    dl->AddRect(a, b, 0x284FDFDF);
    const char* hint = app.canvas.hoverPatternClip ? "pattern: click edit \xC2\xB7 drag move \xC2\xB7 Shift+drag select cells"
                                            : "drag to select cells \xC2\xB7 Ctrl+C / Ctrl+V to copy";
    float tw = ImGui::CalcTextSize(hint).x;
    float x = std::min(p.x + 12, p.size.x - tw - 6);
    dl->AddText(ImVec2(o.x + x, o.y + p.y + 16), 0x964FDFDF, hint);
    dl->PopClipRect();
}

void drawBand(App& app, ImDrawList* dl, const Pointer& p) {
    float x0 = std::min(app.canvas.bandStart.x, p.x), x1 = std::max(app.canvas.bandStart.x, p.x);
    float y0 = std::min(app.canvas.bandStart.y, p.y), y1 = std::max(app.canvas.bandStart.y, p.y);
    x0 = std::clamp(x0, app.canvas.headerWidth, p.size.x);
    x1 = std::clamp(x1, app.canvas.headerWidth, p.size.x);
    y0 = std::clamp(y0, kRulerHeight, p.size.y - kScrollbarHeight);
    y1 = std::clamp(y1, kRulerHeight, p.size.y - kScrollbarHeight);
    if (x1 <= x0 || y1 <= y0) return;
    ImVec2 o = p.origin;
    dl->AddRectFilled(ImVec2(o.x + x0, o.y + y0), ImVec2(o.x + x1, o.y + y1), 0x283C8C8C);
    dl->AddRect(ImVec2(o.x + x0, o.y + y0), ImVec2(o.x + x1, o.y + y1), palette()[kPalSelection]);
    dl->AddRect(ImVec2(o.x + x0 + 1, o.y + y0 + 1), ImVec2(o.x + x1 - 1, o.y + y1 - 1), 0x0EFFFFFF);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[ %.2fs ]", app.canvas.zoom > 0 ? (x1 - x0) / app.canvas.zoom : 0.0f);
    float ly = y0 - 17 < kRulerHeight ? y0 + 2 : y0 - 17;
    dl->AddText(ImVec2(o.x + x0 + 5, o.y + ly), palette()[kPalText], buf);
}

// ---- scrollbar ----------------------------------------------------------------------------------

void scrollbar(App& app, ImDrawList* dl, const Pointer& p) {
    float visible = p.size.x - app.canvas.headerWidth;
    if (visible < 20) return;
    ImVec2 o = p.origin;
    float h = p.size.y;
    const ImU32* pal = palette();
    dl->AddRectFilled(ImVec2(o.x + app.canvas.headerWidth, o.y + h - kScrollbarHeight), ImVec2(o.x + p.size.x, o.y + h), pal[kPalScrollTrack]);
    dl->AddLine(ImVec2(o.x + app.canvas.headerWidth, o.y + h - kScrollbarHeight), ImVec2(o.x + p.size.x, o.y + h - kScrollbarHeight), pal[kPalLine]);
    dl->AddLine(ImVec2(o.x + app.canvas.headerWidth, o.y + h - 1), ImVec2(o.x + p.size.x, o.y + h - 1), pal[kPalLine]);
    float overflow = scrollOverflowX(canvasView(app), app.project.lengthSec(), app.grid.bpm, p.size.x);
    if (overflow <= 0) {
        app.canvas.scrollbarHeld = false;
        return;
    }
    ScrollThumb th = scrollThumb(canvasView(app), visible, overflow);
    float thumb = th.width, range = th.range, left = th.left;
    bool near = p.x >= left - 2 && p.x <= left + thumb + 2 && p.y >= h - 14 && p.y <= h + 2;
    if (p.inside && ImGui::IsMouseClicked(0) && app.canvas.dragMode == DragMode::None && p.x >= app.canvas.headerWidth - 2 &&
        p.x <= p.size.x + 2 && p.y >= h - 16 && p.y <= h + 4) {
        app.canvas.scrollbarHeld = true;
        app.canvas.scrollbarGrab = (p.x >= left && p.x <= left + thumb) ? p.x - left : thumb * 0.5f;
    }
    if (app.canvas.scrollbarHeld && ImGui::IsMouseDown(0) && range > 0)
        app.canvas.scrollX = scrollForThumb(canvasView(app), th, p.x - app.canvas.scrollbarGrab, overflow);
    if (!ImGui::IsMouseDown(0)) app.canvas.scrollbarHeld = false;
    left = scrollThumb(canvasView(app), visible, overflow).left;
    dl->AddRectFilled(ImVec2(o.x + left, o.y + h - 12), ImVec2(o.x + left + thumb, o.y + h - 2),
                      app.canvas.scrollbarHeld || near ? pal[kPalAccent] : pal[kPalSelection], 2);
}

// ---- hover --------------------------------------------------------------------------------------

void computeHover(App& app, const Pointer& p) {
    app.canvas.hoverClipId = app.canvas.hoverEdge = app.canvas.hoverFade = 0;
    app.canvas.hoverPatternTrack = app.canvas.hoverPatternClip = 0;
    app.canvas.hoverPatternStart = app.canvas.hoverPatternEnd = 0;
    app.canvas.hoverTime = 0;
    app.canvas.hoverTrack = -1;
    if (app.canvas.dragMode != DragMode::None || p.y < kRulerHeight || p.y > p.size.y - kScrollbarHeight ||
        p.x < app.canvas.headerWidth)
        return;
    CanvasView v = canvasView(app);
    int lane = v.laneAt(p.y);
    if (!validLane(app, lane) || p.y - kRulerHeight + app.canvas.scrollY < 0) return;
    if (v.rowAt(p.y).row >= 0) return;  // an automation row: its own gestures
    app.canvas.hoverTrack = lane;
    app.canvas.hoverTime = snappedTime(app, v.xToTime(p.x));
    const Track& t = app.project.tracks[size_t(lane)];
    if (t.kind == kTrackMidi) {
        for (const MidiPatternClip& m : app.project.midiClips) {
            if (m.trackId != t.id) continue;
            if (v.timeToX(m.start) <= p.x && p.x <= v.timeToX(m.start + m.length)) {
                app.canvas.hoverPatternTrack = t.id;
                app.canvas.hoverPatternClip = m.id;
                app.canvas.hoverPatternStart = m.start;
                app.canvas.hoverPatternEnd = m.start + m.length;
                break;
            }
        }
    }
    LaneHit hit = hitTestLane(v, app.canvas.clipIndex, t, v.laneTop(lane), p.x, p.y);
    app.canvas.hoverClipId = hit.clipId;
    app.canvas.hoverEdge = hit.edge;
    app.canvas.hoverFade = hit.fade;
}

void hoverFeedback(App& app, const Pointer& p) {
    ImGuiIO& io = ImGui::GetIO();
    bool noButton = !ImGui::IsAnyMouseDown();
    if (p.inside && app.canvas.dragMode == DragMode::None) {
        if (app.canvas.hoverFade != 0) ImGui::SetTooltip("Drag to set the fade length");
        else if (app.canvas.hoverEdge != 0) {
            // The same drag trims a pitch-locked clip and stretches any other one.
            const Clip* c = app.project.clipById(app.canvas.hoverClipId);
            const char* alt = app.canvas.hoverEdge == 1 ? "\nAlt-drag to time-stretch it: the length changes, the pitch stays" : "";
            if (c && c->pitchLock) ImGui::SetTooltip("Drag to trim the clip (pitch locked: the sound keeps its speed)%s", alt);
            else ImGui::SetTooltip("Drag to stretch the clip: its speed and pitch follow the length\n"
                                   "(Lock Pitch in the clip's menu to trim instead)%s", alt);
        }
        else if (validLane(app, app.canvas.hoverTrack) && io.KeyShift)
            ImGui::SetTooltip("Shift-drag to select a time range in this track");
    }
    if (noButton && app.canvas.dragMode == DragMode::None && (app.canvas.hoverFade != 0 || app.canvas.hoverEdge != 0))
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    float dt = io.DeltaTime;
    if (app.canvas.glow.hoverGlowId != app.canvas.hoverClipId) {
        app.canvas.glow.hoverGlowId = app.canvas.hoverClipId;
        app.canvas.glow.hoverGlowT = 0;
    }
    approach(app.canvas.glow.hoverGlowT, app.canvas.hoverClipId ? 1.0f : 0.0f, 0.06f, dt);
    approach(app.canvas.glow.fadeInT, app.canvas.hoverFade == -1 ? 1.0f : 0.0f, 0.07f, dt);
    approach(app.canvas.glow.fadeOutT, app.canvas.hoverFade == 1 ? 1.0f : 0.0f, 0.07f, dt);
    bool edge = app.canvas.hoverEdge != 0 || app.canvas.dragMode == DragMode::ResizeLeft ||
                app.canvas.dragMode == DragMode::ResizeRight || app.canvas.dragMode == DragMode::Stretch;
    approach(app.canvas.glow.edgeGlowT, edge ? 1.0f : 0.0f, 0.06f, dt);
}

// ---- ruler ----------------------------------------------------------------------------------------

void rulerInput(App& app, const Pointer& p) {
    CanvasView v = canvasView(app);
    float ls = app.canvas.loopDragActive ? app.canvas.loopDragStart : app.project.loopStart;
    float le = app.canvas.loopDragActive ? app.canvas.loopDragEnd : app.project.loopEnd;
    bool valid = ls >= 0 && ls < le;
    if (p.inside && p.inRuler) {
        if (app.canvas.activeTool == 0 && !app.canvas.loopDragActive && !ImGui::IsMouseDown(0) && valid &&
            (std::fabs(p.x - v.timeToX(ls)) <= kLoopTolerance || std::fabs(p.x - v.timeToX(le)) <= kLoopTolerance))
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsMouseClicked(0) && !app.canvas.loopDragActive && app.canvas.dragMode == DragMode::None && !app.canvas.scrollbarHeld) {
            float t = v.xToTime(p.x);
            bool ctrl = ImGui::GetIO().KeyCtrl;
            if (app.canvas.activeTool == 0 && valid && !ctrl && ls <= t && t <= le) {
                if (std::fabs(p.x - v.timeToX(ls)) <= kLoopTolerance) app.canvas.dragMode = DragMode::LoopStart;
                else if (std::fabs(p.x - v.timeToX(le)) <= kLoopTolerance) app.canvas.dragMode = DragMode::LoopEnd;
                else app.canvas.dragMode = DragMode::LoopMove;
                app.canvas.loopDragActive = true;
                app.canvas.loopDragStart = app.canvas.loopDragInitStart = ls;
                app.canvas.loopDragEnd = app.canvas.loopDragInitEnd = le;
                app.canvas.loopDragGrab = t;
            } else if (app.canvas.activeTool == 0 && ctrl) {
                app.canvas.dragMode = DragMode::LoopNew;
                app.canvas.loopDragActive = true;
                app.canvas.loopDragInitStart = -1;
                app.canvas.loopDragInitEnd = 0;
                app.canvas.loopDragStart = app.canvas.loopDragEnd = t;
                app.canvas.loopDragGrab = t;
            } else {
                app.playhead = snappedTime(app, t);
                app.forgetStartedVoices();
            }
        }
    }
    if (!app.canvas.loopDragActive) return;
    if (ImGui::IsMouseDown(0)) {
        float t = snappedTime(app, v.xToTime(p.x));
        float& s = app.canvas.loopDragStart;
        float& e = app.canvas.loopDragEnd;
        switch (app.canvas.dragMode) {
            case DragMode::LoopMove:
                s = std::max(0.0f, snappedTime(app, t + app.canvas.loopDragInitStart - app.canvas.loopDragGrab));
                e = s + (app.canvas.loopDragInitEnd - app.canvas.loopDragInitStart);
                break;
            case DragMode::LoopStart: s = std::max(0.0f, std::min(e - kLoopMinDrag, t)); break;
            case DragMode::LoopEnd: e = std::max(s + kLoopMinDrag, t); break;
            case DragMode::LoopNew: {
                float a = app.canvas.loopDragGrab, b = t;
                if (a > b) std::swap(a, b);
                a = snappedTime(app, a);
                b = snappedTime(app, b);
                s = std::max(0.0f, a);
                e = std::max(b, s);
                break;
            }
            default: break;
        }
        return;
    }
    // Released (wherever the pointer is).
    app.canvas.loopDragActive = false;
    app.canvas.dragMode = DragMode::None;
    float s = app.canvas.loopDragStart, e = app.canvas.loopDragEnd;
    if (s >= 0 && e > s + kLoopMinKeep) {
        if (s != app.project.loopStart || e != app.project.loopEnd) setLoopRegion(app, s, e);
    } else if (app.canvas.loopDragInitStart >= 0) {
        setLoopRegion(app, -1, 0);
    }
}

// ---- knife ------------------------------------------------------------------------------------------

void knifeInput(App& app, const Pointer& p) {
    if (app.canvas.activeTool != 1 || (!p.inLanes && !app.canvas.knifeActive)) return;
    CanvasView v = canvasView(app);
    ImGuiIO& io = ImGui::GetIO();
    if (p.inLanes && p.inside && ImGui::IsMouseClicked(0) && app.canvas.dragMode == DragMode::None && !app.canvas.bandActive &&
        !app.canvas.scrollbarHeld) {
        float t = snappedTime(app, v.xToTime(p.x));
        if (!io.KeyShift) {
            app.canvas.knifeActive = true;
            app.canvas.knifeStart = t;
            app.canvas.knifePressX = io.MousePos.x;
        } else if (app.canvas.hoverClipId) {
            splitAt(app, t);
        }
    }
    if (app.canvas.knifeActive && ImGui::IsMouseReleased(0)) {
        float x = std::clamp(p.x, app.canvas.headerWidth, p.size.x);
        float t = snappedTime(app, v.xToTime(x));
        if (std::fabs(io.MousePos.x - app.canvas.knifePressX) < kKnifeThreshold) sliceAllAt(app, t);
        else sliceRange(app, app.canvas.knifeStart, t);
        app.canvas.knifeActive = false;
        app.canvas.knifeStart = app.canvas.knifePressX = -1;
    }
    if (p.inLanes) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
}

// ---- presses, drags and the band in the lanes ----------------------------------------------------------

void startBand(App& app, const Pointer& p, int trackId) {
    app.canvas.bandStart = ImVec2(p.x, p.y);
    app.canvas.bandTrackId = trackId;
    app.canvas.bandActive = true;
    app.canvas.dragMode = DragMode::Band;
}

void finishBand(App& app, const Pointer& p) {
    CanvasView v = canvasView(app);
    float x0 = std::min(app.canvas.bandStart.x, p.x), x1 = std::max(app.canvas.bandStart.x, p.x);
    float y0 = std::min(app.canvas.bandStart.y, p.y), y1 = std::max(app.canvas.bandStart.y, p.y);
    app.selectedClips.clear();
    for (const Clip& c : app.project.clips) {
        int lane = trackIndexFromId(app, c.trackId);
        if (!validLane(app, lane)) continue;
        float top = v.laneTop(lane);
        if (v.timeToX(c.start + c.length) >= x0 && v.timeToX(c.start) <= x1 && top <= y1 && top + kLaneHeight >= y0)
            app.selectedClips.insert(c.id);
    }
    float t0 = std::max(0.0f, v.xToTime(x0)), t1 = v.xToTime(x1);
    bool exists;
    if (!app.canvas.snapEnabled) {
        exists = t1 > 0 && t1 > t0 && x1 - x0 >= kBandMinWidth;
    } else {
        t0 = std::max(0.0f, snappedTime(app, t0));
        t1 = snappedTime(app, t1);
        if (!(t1 > 0)) t1 = 0;
        exists = t0 < t1 && x1 - x0 >= kBandMinWidth;
    }
    if (exists && app.canvas.bandTrackId != 0) {
        app.rangeActive = true;
        app.rangeTrackId = app.canvas.bandTrackId;
        app.rangeStart = t0;
        app.rangeEnd = t1;
        const Track* t = app.project.trackById(app.canvas.bandTrackId);
        app.prSelection.clear();
        if (t && t->kind == kTrackMidi) {
            app.selectedMidiTrack = t->id;
            const int pat = editedPattern(app, t->id);
            for (const MidiNote& n : t->notes)
                if (n.pattern == pat && t0 <= n.start && n.start < t1) app.prSelection.insert(n.id);
        }
    }
    app.canvas.bandActive = false;
    app.canvas.bandTrackId = 0;
    app.canvas.dragMode = DragMode::None;
}

bool clipMode(DragMode m) {
    return m == DragMode::Move || m == DragMode::ResizeLeft || m == DragMode::ResizeRight || m == DragMode::Stretch ||
           m == DragMode::FadeIn || m == DragMode::FadeOut || m == DragMode::PatternMove;
}

void laneInput(App& app, const Pointer& p, const ImVec2& origin) {
    CanvasView v = canvasView(app);
    ImGuiIO& io = ImGui::GetIO();
    const bool onRows = validLane(app, v.laneAt(p.y)) && v.rowAt(p.y).row >= 0;
    if (p.inside && p.inLanes && !onRows && ImGui::IsMouseClicked(0) && app.canvas.dragMode == DragMode::None &&
        !app.canvas.scrollbarHeld && !app.canvas.laneDrag.active) {
        app.rangeActive = false;
        app.rangeTrackId = 0;
        if (app.canvas.activeTool == 0) {
            int lane = v.laneAt(p.y);
            bool valid = validLane(app, lane);
            const Track* t = valid ? &app.project.tracks[size_t(lane)] : nullptr;
            if (io.KeyShift && valid) {
                app.selectedClips.clear();
                app.prSelection.clear();
                startBand(app, p, t->id);
            } else if (!app.canvas.hoverClipId && t && t->kind == kTrackMidi) {
                if (!io.KeyCtrl) app.selectedClips.clear();
                app.selectedMidiTrack = t->id;
                app.prSelection.clear();
                if (app.canvas.hoverPatternClip && app.canvas.hoverPatternTrack == t->id) beginPatternMove(app, app.canvas.hoverPatternClip);
                else startBand(app, p, t->id);
            } else if (!app.canvas.hoverClipId) {
                app.selectedClips.clear();
                startBand(app, p, t ? t->id : 0);
            } else if (app.canvas.hoverFade != 0) {
                beginFade(app, origin);
            } else if (app.canvas.hoverEdge != 0) {
                beginResize(app, origin);
            } else {
                beginMove(app, io.KeyCtrl);
            }
        }
    }
    float t = v.xToTime(p.x);
    if (clipMode(app.canvas.dragMode)) {
        updateClipDrag(app, t, p.y, ImGui::IsMouseDragging(0, kDragThreshold));
        if (!ImGui::IsMouseDown(0)) finishClipDrag(app);
    } else if (app.canvas.dragMode == DragMode::Band && !ImGui::IsMouseDown(0)) {
        finishBand(app, p);
    }

    if (p.inside && !onRows && ImGui::IsMouseClicked(1) && p.x >= app.canvas.headerWidth && p.y >= kRulerHeight) {
        app.canvas.ctxTime = snappedTime(app, t);
        int lane = v.laneAt(p.y);
        app.canvas.ctxTrack = validLane(app, lane) ? lane : -1;
        app.canvas.ctxClipId = app.canvas.hoverClipId;
        app.canvas.ctxPatternClip = app.canvas.hoverPatternClip;
        app.canvas.ctxOpen = true;
        ImGui::OpenPopup("CanvasContext");
    }
}

// ---- sample dragged from the pool --------------------------------------------------------------------

void poolDrop(App& app, const Pointer& p) {
    bool canvasDrag = app.canvas.dragMode != DragMode::None;
    if (!app.canvas.poolDragActive) {
        if (!canvasDrag) app.canvas.ghostVisible = false;
        return;
    }
    if (!app.canvas.poolDragInHand) {
        if (!canvasDrag) app.canvas.ghostVisible = false;
        return;
    }
    CanvasView v = canvasView(app);
    int lane = v.laneAt(p.y);
    const Sample* s = app.project.sampleById(app.canvas.poolDragSampleId);
    float dur = s ? s->durationSec() : 2.0f;
    if (ImGui::IsMouseReleased(0) && p.inLanes && p.x <= p.size.x) {
        float t = snappedTime(app, v.xToTime(p.x));
        if (validLane(app, lane) && p.y - kRulerHeight + app.canvas.scrollY >= 0)
            importClipsAt(app, app.canvas.poolDragSampleId, lane, t, dur);
        app.canvas.poolDragSampleId = 0;
        app.canvas.poolDragActive = app.canvas.poolDragInHand = false;
        app.canvas.ghostVisible = false;
        return;
    }
    if (p.x >= app.canvas.headerWidth && p.y >= kRulerHeight && validLane(app, lane)) {
        app.canvas.ghostVisible = true;
        app.canvas.ghostTrack = lane;
        app.canvas.ghostStart = snappedTime(app, v.xToTime(p.x));
        app.canvas.ghostLength = dur;
        app.canvas.ghostSampleId = app.canvas.poolDragSampleId;
    }
}

// A pattern dragged from the patterns panel: the release over its own track's
// lane places an instance there, snapped like a sample's drop.
void patternDrop(App& app, const Pointer& p) {
    if (!app.canvas.patternDragActive || !app.canvas.patternDragInHand || !ImGui::IsMouseReleased(0)) return;
    CanvasView v = canvasView(app);
    const int lane = v.laneAt(p.y);
    const bool onLane = p.inLanes && validLane(app, lane) && p.y - kRulerHeight + app.canvas.scrollY >= 0;
    const int trackId = app.canvas.patternDragTrack, patternId = app.canvas.patternDragId;
    app.canvas.patternDragActive = app.canvas.patternDragInHand = false;
    app.canvas.patternDragTrack = app.canvas.patternDragId = 0;
    if (!onLane) return;
    if (app.project.tracks[size_t(lane)].id != trackId) {
        app.toast("Drop a pattern on its own track's lane", 3.0f);
        return;
    }
    placePattern(app, trackId, patternId, snappedTime(app, v.xToTime(p.x)));
}

void canvasFrame(App& app) {
    Pointer p;
    p.origin = ImGui::GetCursorScreenPos();
    p.size = ImGui::GetContentRegionAvail();
    app.canvas.rect = CanvasRect{p.origin, p.size};
    if (p.size.x < 1 || p.size.y < 1) return;
    ImGuiIO& io = ImGui::GetIO();
    p.x = io.MousePos.x - p.origin.x;
    p.y = io.MousePos.y - p.origin.y;
    p.inside = ImGui::IsWindowHovered() && p.x >= 0 && p.y >= 0 && p.x < p.size.x && p.y < p.size.y;
    p.inLanes = p.x >= app.canvas.headerWidth && p.x <= p.size.x && p.y >= kRulerHeight && p.y < p.size.y - kScrollbarHeight;
    p.inRuler = p.y >= 0 && p.y < kRulerHeight && p.x >= app.canvas.headerWidth;

    // 1-3: grid from the project, scroll clamps, wheel and pan.
    app.grid.follow(app.project.bpm, app.project.tsNum, app.project.tsDen);
    clampScroll(app, p.size);
    wheelAndPan(app, p);
    clampScroll(app, p.size);

    // 4: drawing (uses the previous frame's hover).
    app.canvas.clipIndex.build(app.project);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p.origin, ImVec2(p.origin.x + p.size.x, p.origin.y + p.size.y), palette()[kPalBackground]);
    arrangeLanes(app, dl, p.origin, p.size);
    drawClipContent(app, dl, p.origin, p.size);
    drawParamLanes(app, dl, p.origin, p.size);
    drawTrackHeaders(app, p.origin, 0, kRulerHeight, p.size.y);
    drawParamLaneHeaders(app, p.origin, p.size);
    drawRuler(app, dl, p.origin, p.size);
    drawPlayhead(app, dl, p.origin, p.size);
    drawGhost(app, dl, p.origin, p.size);

    // 5: knife preview or MIDI-lane hint, and the band.
    bool noGesture = app.canvas.dragMode == DragMode::None;
    if (p.inLanes && p.inside && !app.canvas.bandActive && noGesture) {
        if (app.canvas.activeTool == 1) drawKnifePreview(app, dl, p);
        else if (!app.canvas.hoverClipId) drawMidiHint(app, dl, p);
    } else if (app.canvas.activeTool == 1 && app.canvas.knifeActive) {
        drawKnifePreview(app, dl, p);
    }
    if (app.canvas.bandActive && app.canvas.dragMode == DragMode::Band) drawBand(app, dl, p);

    // 6-7: scrollbar, hover.
    scrollbar(app, dl, p);
    computeHover(app, p);
    hoverFeedback(app, p);

    // 8-10: ruler, knife, lanes, pool drop.
    rulerInput(app, p);
    app.canvas.clipIndex.build(app.project);
    knifeInput(app, p);
    if (app.canvas.activeTool == 0) paramLaneInput(app, p.origin, p.size, p.inside && p.inLanes);
    laneInput(app, p, p.origin);
    poolDrop(app, p);
    patternDrop(app, p);

    // 11: the context menu.
    drawCanvasContextMenu(app);
    if (app.canvas.ctxOpen && !ImGui::IsPopupOpen("CanvasContext")) app.canvas.ctxOpen = false;
}

}  // namespace

void drawArrangement(App& app) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
    preparePanel(app, kPanelArrangement, flags);
    if (ImGui::Begin(kPanelNames[kPanelArrangement], nullptr, flags)) {
        drawToolStrip(app);
        ImGui::Separator();
        ImGui::BeginChild("ArrangeCanvas", ImVec2(0, 0), false, flags);
        canvasFrame(app);
        ImGui::EndChild();
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace qd
