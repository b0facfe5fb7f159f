// The arrangement panel: window "ARRANGEMENT" with the tool strip and the canvas
// child. Each frame: scroll clamps, wheel zoom and pan, drawing, the knife
// preview and the band, the scrollbar, hover hit-testing, the ruler, the knife,
// presses and drags in the lanes, the context menu and the pool drop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "ui/arrangement/bars.h"
#include "ui/arrangement/canvas.h"
#include "ui/arrangement/canvas_menu.h"
#include "ui/arrangement/track_headers.h"
#include "ui/common/theme.h"

namespace qd {

// ---- statics (file-local; resetCanvas forgets them) ------------------------------------------
static CanvasGlow sGlow;
static bool g_sbHeld = false;
static float g_sbGrabOffset = 0;
static ClipIndex sClipIndex;
static CanvasRect sRect;

void resetCanvas() {
    sGlow = CanvasGlow{};
    g_sbHeld = false;
    g_sbGrabOffset = 0;
    sRect = CanvasRect{};
    resetClipGestures();
}

CanvasView canvasView(const App& app) { return CanvasView{app.zoom, app.scrollX, app.scrollY, app.headerWidth}; }
ClipIndex& frameClipIndex() { return sClipIndex; }
const CanvasGlow& canvasGlow() { return sGlow; }
const CanvasRect& lastCanvasRect() { return sRect; }

namespace {

// Everything a canvas frame needs about the pointer, canvas-relative.
struct Pointer {
    ImVec2 origin, size;
    float x = 0, y = 0;
    bool inside = false;  // inside the canvas rectangle and the window is hovered
    bool inLanes = false;  // x >= headerWidth, 26 <= y < height - 14
    bool inRuler = false;  // 0 <= y < 26, x >= headerWidth
};

float snappedTime(const App& app, float t) { return app.snapEnabled ? app.grid.snap(t, app.zoom) : t; }

void approach(float& level, float target, float halfLife, float dt) {
    if (dt <= 0) return;
    level += (1.0f - std::exp(-dt * 0.69314718f / halfLife)) * (target - level);
}

bool validLane(const App& app, int lane) { return lane >= 0 && lane < int(app.project.tracks.size()); }

void clampScroll(App& app, const ImVec2& size) {
    CanvasView v = canvasView(app);
    app.scrollX = std::clamp(app.scrollX, 0.0f, maxScrollX(v, app.project.lengthSec(), app.grid.bpm, size.x));
    app.scrollY = std::clamp(app.scrollY, 0.0f, maxScrollY(app.project.tracks.size(), size.y));
}

void wheelAndPan(App& app, const Pointer& p) {
    ImGuiIO& io = ImGui::GetIO();
    if (p.inside) {
        float wheel = io.MouseWheel;
        bool zoomHere = (p.y < kRulerHeight && p.x >= app.headerWidth) ||
                        (p.x >= app.headerWidth && io.KeyCtrl && p.y < p.size.y - kScrollbarHeight);
        if (wheel != 0) {
            if (zoomHere) {
                ZoomResult z = zoomAbout(canvasView(app), p.x, wheel);
                app.zoom = z.zoom;
                app.scrollX = z.scrollX;
            } else if (io.KeyShift) {
                app.scrollX -= wheel * kWheelScrollPx;
            } else {
                app.scrollY -= wheel * kWheelScrollPx;
            }
        }
        if (io.MouseWheelH != 0) app.scrollX += kWheelScrollPx * io.MouseWheelH;
    }
    if (ImGui::IsMouseDown(2)) {
        ImVec2 m(p.x, p.y);
        if (app.panning) {
            app.scrollX -= m.x - app.panLastMouse.x;
            app.scrollY -= m.y - app.panLastMouse.y;
        }
        app.panning = true;
        app.panLastMouse = m;
    } else {
        app.panning = false;
    }
}

// ---- knife preview, MIDI-lane hint, band -------------------------------------------------------

void drawKnifePreview(App& app, ImDrawList* dl, const Pointer& p) {
    CanvasView v = canvasView(app);
    ImVec2 o = p.origin;
    float t = snappedTime(app, v.xToTime(p.x));
    float lo = t, hi = t;
    bool swipe = app.knifeActive;
    if (swipe) {
        lo = std::min(app.knifeStart, t);
        hi = std::max(app.knifeStart, t);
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
    const ClipIndex& index = frameClipIndex();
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
    if (!validLane(app, lane) || app.project.tracks[size_t(lane)].kind != kTrackMidi) return;
    ImVec2 o = p.origin;
    float top = v.laneTop(lane);
    dl->PushClipRect(ImVec2(o.x + v.headerWidth, o.y + kRulerHeight), ImVec2(o.x + p.size.x, o.y + p.size.y), true);
    ImVec2 a(o.x + v.headerWidth, o.y + top), b(o.x + p.size.x, o.y + top + kLaneHeight);
    dl->AddRectFilled(a, b, 0x0A4FDFDF);
    dl->AddRect(a, b, 0x284FDFDF);
    const char* hint = app.hoverPatternClip ? "pattern: click edit \xC2\xB7 drag move \xC2\xB7 Shift+drag select cells"
                                            : "drag to select cells \xC2\xB7 Ctrl+C / Ctrl+V to copy";
    float tw = ImGui::CalcTextSize(hint).x;
    float x = std::min(p.x + 12, p.size.x - tw - 6);
    dl->AddText(ImVec2(o.x + x, o.y + p.y + 16), 0x964FDFDF, hint);
    dl->PopClipRect();
}

void drawBand(App& app, ImDrawList* dl, const Pointer& p) {
    float x0 = std::min(app.bandStart.x, p.x), x1 = std::max(app.bandStart.x, p.x);
    float y0 = std::min(app.bandStart.y, p.y), y1 = std::max(app.bandStart.y, p.y);
    x0 = std::clamp(x0, app.headerWidth, p.size.x);
    x1 = std::clamp(x1, app.headerWidth, p.size.x);
    y0 = std::clamp(y0, kRulerHeight, p.size.y - kScrollbarHeight);
    y1 = std::clamp(y1, kRulerHeight, p.size.y - kScrollbarHeight);
    if (x1 <= x0 || y1 <= y0) return;
    ImVec2 o = p.origin;
    dl->AddRectFilled(ImVec2(o.x + x0, o.y + y0), ImVec2(o.x + x1, o.y + y1), 0x283C8C8C);
    dl->AddRect(ImVec2(o.x + x0, o.y + y0), ImVec2(o.x + x1, o.y + y1), palette()[kPalSelection]);
    dl->AddRect(ImVec2(o.x + x0 + 1, o.y + y0 + 1), ImVec2(o.x + x1 - 1, o.y + y1 - 1), 0x0EFFFFFF);
    char buf[32];
    std::snprintf(buf, sizeof buf, "[ %.2fs ]", app.zoom > 0 ? (x1 - x0) / app.zoom : 0.0f);
    float ly = y0 - 17 < kRulerHeight ? y0 + 2 : y0 - 17;
    dl->AddText(ImVec2(o.x + x0 + 5, o.y + ly), palette()[kPalText], buf);
}

// ---- scrollbar ----------------------------------------------------------------------------------

void scrollbar(App& app, ImDrawList* dl, const Pointer& p) {
    float visible = p.size.x - app.headerWidth;
    if (visible < 20) return;
    ImVec2 o = p.origin;
    float h = p.size.y;
    const ImU32* pal = palette();
    dl->AddRectFilled(ImVec2(o.x + app.headerWidth, o.y + h - kScrollbarHeight), ImVec2(o.x + p.size.x, o.y + h), pal[kPalScrollTrack]);
    dl->AddLine(ImVec2(o.x + app.headerWidth, o.y + h - kScrollbarHeight), ImVec2(o.x + p.size.x, o.y + h - kScrollbarHeight), pal[kPalLine]);
    dl->AddLine(ImVec2(o.x + app.headerWidth, o.y + h - 1), ImVec2(o.x + p.size.x, o.y + h - 1), pal[kPalLine]);
    float overflow = scrollOverflowX(canvasView(app), app.project.lengthSec(), app.grid.bpm, p.size.x);
    if (overflow <= 0) {
        g_sbHeld = false;
        return;
    }
    ScrollThumb th = scrollThumb(canvasView(app), visible, overflow);
    float thumb = th.width, range = th.range, left = th.left;
    bool near = p.x >= left - 2 && p.x <= left + thumb + 2 && p.y >= h - 14 && p.y <= h + 2;
    if (p.inside && ImGui::IsMouseClicked(0) && app.dragMode == DragMode::None && p.x >= app.headerWidth - 2 &&
        p.x <= p.size.x + 2 && p.y >= h - 16 && p.y <= h + 4) {
        g_sbHeld = true;
        g_sbGrabOffset = (p.x >= left && p.x <= left + thumb) ? p.x - left : thumb * 0.5f;
    }
    if (g_sbHeld && ImGui::IsMouseDown(0) && range > 0)
        app.scrollX = scrollForThumb(canvasView(app), th, p.x - g_sbGrabOffset, overflow);
    if (!ImGui::IsMouseDown(0)) g_sbHeld = false;
    left = scrollThumb(canvasView(app), visible, overflow).left;
    dl->AddRectFilled(ImVec2(o.x + left, o.y + h - 12), ImVec2(o.x + left + thumb, o.y + h - 2),
                      g_sbHeld || near ? pal[kPalAccent] : pal[kPalSelection], 2);
}

// ---- hover --------------------------------------------------------------------------------------

void computeHover(App& app, const Pointer& p) {
    app.hoverClipId = app.hoverEdge = app.hoverFade = 0;
    app.hoverPatternTrack = app.hoverPatternClip = 0;
    app.hoverPatternStart = app.hoverPatternEnd = 0;
    app.hoverTime = 0;
    app.hoverTrack = -1;
    if (app.dragMode != DragMode::None || p.y < kRulerHeight || p.y > p.size.y - kScrollbarHeight ||
        p.x < app.headerWidth)
        return;
    CanvasView v = canvasView(app);
    int lane = v.laneAt(p.y);
    if (!validLane(app, lane) || p.y - kRulerHeight + app.scrollY < 0) return;
    app.hoverTrack = lane;
    app.hoverTime = snappedTime(app, v.xToTime(p.x));
    const Track& t = app.project.tracks[size_t(lane)];
    if (t.kind == kTrackMidi) {
        for (const MidiPatternClip& m : app.project.midiClips) {
            if (m.trackId != t.id) continue;
            if (v.timeToX(m.start) <= p.x && p.x <= v.timeToX(m.start + m.length)) {
                app.hoverPatternTrack = t.id;
                app.hoverPatternClip = m.id;
                app.hoverPatternStart = m.start;
                app.hoverPatternEnd = m.start + m.length;
                break;
            }
        }
    }
    LaneHit hit = hitTestLane(v, frameClipIndex(), t, v.laneTop(lane), p.x, p.y);
    app.hoverClipId = hit.clipId;
    app.hoverEdge = hit.edge;
    app.hoverFade = hit.fade;
}

void hoverFeedback(App& app, const Pointer& p) {
    ImGuiIO& io = ImGui::GetIO();
    bool noButton = !ImGui::IsAnyMouseDown();
    if (p.inside && app.dragMode == DragMode::None) {
        if (app.hoverFade != 0) ImGui::SetTooltip("Drag to set the fade length");
        else if (app.hoverEdge != 0) ImGui::SetTooltip("Drag to trim the sample clip");
        else if (validLane(app, app.hoverTrack) && io.KeyShift)
            ImGui::SetTooltip("Shift-drag to select a time range in this track");
    }
    if (noButton && app.dragMode == DragMode::None && (app.hoverFade != 0 || app.hoverEdge != 0))
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    float dt = io.DeltaTime;
    if (sGlow.hoverGlowId != app.hoverClipId) {
        sGlow.hoverGlowId = app.hoverClipId;
        sGlow.hoverGlowT = 0;
    }
    approach(sGlow.hoverGlowT, app.hoverClipId ? 1.0f : 0.0f, 0.06f, dt);
    approach(sGlow.fadeInT, app.hoverFade == -1 ? 1.0f : 0.0f, 0.07f, dt);
    approach(sGlow.fadeOutT, app.hoverFade == 1 ? 1.0f : 0.0f, 0.07f, dt);
    bool edge = app.hoverEdge != 0 || app.dragMode == DragMode::ResizeLeft || app.dragMode == DragMode::ResizeRight;
    approach(sGlow.edgeGlowT, edge ? 1.0f : 0.0f, 0.06f, dt);
}

// ---- ruler ----------------------------------------------------------------------------------------

void rulerInput(App& app, const Pointer& p) {
    CanvasView v = canvasView(app);
    float ls = app.loopDragActive ? app.loopDragStart : app.project.loopStart;
    float le = app.loopDragActive ? app.loopDragEnd : app.project.loopEnd;
    bool valid = ls >= 0 && ls < le;
    if (p.inside && p.inRuler) {
        if (app.activeTool == 0 && !app.loopDragActive && !ImGui::IsMouseDown(0) && valid &&
            (std::fabs(p.x - v.timeToX(ls)) <= kLoopTolerance || std::fabs(p.x - v.timeToX(le)) <= kLoopTolerance))
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsMouseClicked(0) && !app.loopDragActive && app.dragMode == DragMode::None && !g_sbHeld) {
            float t = v.xToTime(p.x);
            bool ctrl = ImGui::GetIO().KeyCtrl;
            if (app.activeTool == 0 && valid && !ctrl && ls <= t && t <= le) {
                if (std::fabs(p.x - v.timeToX(ls)) <= kLoopTolerance) app.dragMode = DragMode::LoopStart;
                else if (std::fabs(p.x - v.timeToX(le)) <= kLoopTolerance) app.dragMode = DragMode::LoopEnd;
                else app.dragMode = DragMode::LoopMove;
                app.loopDragActive = true;
                app.loopDragStart = app.loopDragInitStart = ls;
                app.loopDragEnd = app.loopDragInitEnd = le;
                app.loopDragGrab = t;
            } else if (app.activeTool == 0 && ctrl) {
                app.dragMode = DragMode::LoopNew;
                app.loopDragActive = true;
                app.loopDragInitStart = -1;
                app.loopDragInitEnd = 0;
                app.loopDragStart = app.loopDragEnd = t;
                app.loopDragGrab = t;
            } else {
                app.playhead = snappedTime(app, t);
                app.forgetStartedVoices();
            }
        }
    }
    if (!app.loopDragActive) return;
    if (ImGui::IsMouseDown(0)) {
        float t = snappedTime(app, v.xToTime(p.x));
        float& s = app.loopDragStart;
        float& e = app.loopDragEnd;
        switch (app.dragMode) {
            case DragMode::LoopMove:
                s = std::max(0.0f, snappedTime(app, t + app.loopDragInitStart - app.loopDragGrab));
                e = s + (app.loopDragInitEnd - app.loopDragInitStart);
                break;
            case DragMode::LoopStart: s = std::max(0.0f, std::min(e - kLoopMinDrag, t)); break;
            case DragMode::LoopEnd: e = std::max(s + kLoopMinDrag, t); break;
            case DragMode::LoopNew: {
                float a = app.loopDragGrab, b = t;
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
    app.loopDragActive = false;
    app.dragMode = DragMode::None;
    float s = app.loopDragStart, e = app.loopDragEnd;
    if (s >= 0 && e > s + kLoopMinKeep) {
        if (s != app.project.loopStart || e != app.project.loopEnd) app.setLoopRegion(s, e);
    } else if (app.loopDragInitStart >= 0) {
        app.setLoopRegion(-1, 0);
    }
}

// ---- knife ------------------------------------------------------------------------------------------

void knifeInput(App& app, const Pointer& p) {
    if (app.activeTool != 1 || (!p.inLanes && !app.knifeActive)) return;
    CanvasView v = canvasView(app);
    ImGuiIO& io = ImGui::GetIO();
    if (p.inLanes && p.inside && ImGui::IsMouseClicked(0) && app.dragMode == DragMode::None && !app.bandActive &&
        !g_sbHeld) {
        float t = snappedTime(app, v.xToTime(p.x));
        if (!io.KeyShift) {
            app.knifeActive = true;
            app.knifeStart = t;
            app.knifePressX = io.MousePos.x;
        } else if (app.hoverClipId) {
            app.splitAt(t);
        }
    }
    if (app.knifeActive && ImGui::IsMouseReleased(0)) {
        float x = std::clamp(p.x, app.headerWidth, p.size.x);
        float t = snappedTime(app, v.xToTime(x));
        if (std::fabs(io.MousePos.x - app.knifePressX) < kKnifeThreshold) app.sliceAllAt(t);
        else app.sliceRange(app.knifeStart, t);
        app.knifeActive = false;
        app.knifeStart = app.knifePressX = -1;
    }
    if (p.inLanes) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
}

// ---- presses, drags and the band in the lanes ----------------------------------------------------------

void startBand(App& app, const Pointer& p, int trackId) {
    app.bandStart = ImVec2(p.x, p.y);
    app.bandTrackId = trackId;
    app.bandActive = true;
    app.dragMode = DragMode::Band;
}

void finishBand(App& app, const Pointer& p) {
    CanvasView v = canvasView(app);
    float x0 = std::min(app.bandStart.x, p.x), x1 = std::max(app.bandStart.x, p.x);
    float y0 = std::min(app.bandStart.y, p.y), y1 = std::max(app.bandStart.y, p.y);
    app.selectedClips.clear();
    for (const Clip& c : app.project.clips) {
        int lane = app.trackIndexFromId(c.trackId);
        if (!validLane(app, lane)) continue;
        float top = v.laneTop(lane);
        if (v.timeToX(c.start + c.length) >= x0 && v.timeToX(c.start) <= x1 && top <= y1 && top + kLaneHeight >= y0)
            app.selectedClips.insert(c.id);
    }
    float t0 = std::max(0.0f, v.xToTime(x0)), t1 = v.xToTime(x1);
    bool exists;
    if (!app.snapEnabled) {
        exists = t1 > 0 && t1 > t0 && x1 - x0 >= kBandMinWidth;
    } else {
        t0 = std::max(0.0f, snappedTime(app, t0));
        t1 = snappedTime(app, t1);
        if (!(t1 > 0)) t1 = 0;
        exists = t0 < t1 && x1 - x0 >= kBandMinWidth;
    }
    if (exists && app.bandTrackId != 0) {
        app.rangeActive = true;
        app.rangeTrackId = app.bandTrackId;
        app.rangeStart = t0;
        app.rangeEnd = t1;
        const Track* t = app.project.trackById(app.bandTrackId);
        app.prSelection.clear();
        if (t && t->kind == kTrackMidi) {
            app.selectedMidiTrack = t->id;
            for (const MidiNote& n : t->notes)
                if (t0 <= n.start && n.start < t1) app.prSelection.insert(n.id);
        }
    }
    app.bandActive = false;
    app.bandTrackId = 0;
    app.dragMode = DragMode::None;
}

bool clipMode(DragMode m) {
    return m == DragMode::Move || m == DragMode::ResizeLeft || m == DragMode::ResizeRight ||
           m == DragMode::FadeIn || m == DragMode::FadeOut || m == DragMode::PatternMove;
}

void laneInput(App& app, const Pointer& p, const ImVec2& origin) {
    CanvasView v = canvasView(app);
    ImGuiIO& io = ImGui::GetIO();
    if (p.inside && p.inLanes && ImGui::IsMouseClicked(0) && app.dragMode == DragMode::None && !g_sbHeld) {
        app.rangeActive = false;
        app.rangeTrackId = 0;
        if (app.activeTool == 0) {
            int lane = v.laneAt(p.y);
            bool valid = validLane(app, lane);
            const Track* t = valid ? &app.project.tracks[size_t(lane)] : nullptr;
            if (io.KeyShift && valid) {
                app.selectedClips.clear();
                app.prSelection.clear();
                startBand(app, p, t->id);
            } else if (!app.hoverClipId && t && t->kind == kTrackMidi) {
                if (!io.KeyCtrl) app.selectedClips.clear();
                app.selectedMidiTrack = t->id;
                app.prSelection.clear();
                if (app.hoverPatternClip && app.hoverPatternTrack == t->id) beginPatternMove(app, app.hoverPatternClip);
                else startBand(app, p, t->id);
            } else if (!app.hoverClipId) {
                app.selectedClips.clear();
                startBand(app, p, t ? t->id : 0);
            } else if (app.hoverFade != 0) {
                beginFade(app, origin);
            } else if (app.hoverEdge != 0) {
                beginResize(app, origin);
            } else {
                beginMove(app, io.KeyCtrl);
            }
        }
    }
    float t = v.xToTime(p.x);
    if (clipMode(app.dragMode)) {
        updateClipDrag(app, t, p.y, ImGui::IsMouseDragging(0, kDragThreshold));
        if (!ImGui::IsMouseDown(0)) finishClipDrag(app);
    } else if (app.dragMode == DragMode::Band && !ImGui::IsMouseDown(0)) {
        finishBand(app, p);
    }

    if (p.inside && ImGui::IsMouseClicked(1) && p.x >= app.headerWidth && p.y >= kRulerHeight) {
        app.ctxTime = snappedTime(app, t);
        int lane = v.laneAt(p.y);
        app.ctxTrack = validLane(app, lane) ? lane : -1;
        app.ctxClipId = app.hoverClipId;
        app.ctxOpen = true;
        ImGui::OpenPopup("CanvasContext");
    }
}

// ---- sample dragged from the pool --------------------------------------------------------------------

void poolDrop(App& app, const Pointer& p) {
    bool canvasDrag = app.dragMode != DragMode::None;
    if (!app.poolDragActive) {
        if (!canvasDrag) app.ghostVisible = false;
        return;
    }
    if (!app.poolDragInHand) {
        if (!canvasDrag) app.ghostVisible = false;
        return;
    }
    CanvasView v = canvasView(app);
    int lane = v.laneAt(p.y);
    const Sample* s = app.project.sampleById(app.poolDragSampleId);
    float dur = s ? s->durationSec() : 2.0f;
    if (ImGui::IsMouseReleased(0) && p.inLanes && p.x <= p.size.x) {
        float t = snappedTime(app, v.xToTime(p.x));
        if (validLane(app, lane) && p.y - kRulerHeight + app.scrollY >= 0)
            app.importClipsAt(app.poolDragSampleId, lane, t, dur);
        app.poolDragSampleId = 0;
        app.poolDragActive = app.poolDragInHand = false;
        app.ghostVisible = false;
        return;
    }
    if (p.x >= app.headerWidth && p.y >= kRulerHeight && validLane(app, lane)) {
        app.ghostVisible = true;
        app.ghostTrack = lane;
        app.ghostStart = snappedTime(app, v.xToTime(p.x));
        app.ghostLength = dur;
        app.ghostSampleId = app.poolDragSampleId;
    }
}

void canvasFrame(App& app) {
    Pointer p;
    p.origin = ImGui::GetCursorScreenPos();
    p.size = ImGui::GetContentRegionAvail();
    sRect = CanvasRect{p.origin, p.size};
    if (p.size.x < 1 || p.size.y < 1) return;
    ImGuiIO& io = ImGui::GetIO();
    p.x = io.MousePos.x - p.origin.x;
    p.y = io.MousePos.y - p.origin.y;
    p.inside = ImGui::IsWindowHovered() && p.x >= 0 && p.y >= 0 && p.x < p.size.x && p.y < p.size.y;
    p.inLanes = p.x >= app.headerWidth && p.x <= p.size.x && p.y >= kRulerHeight && p.y < p.size.y - kScrollbarHeight;
    p.inRuler = p.y >= 0 && p.y < kRulerHeight && p.x >= app.headerWidth;

    // 1-3: grid from the project, scroll clamps, wheel and pan.
    app.grid.bpm = app.project.bpm;
    app.grid.beatsPerBar = app.project.tsNum;
    clampScroll(app, p.size);
    wheelAndPan(app, p);
    clampScroll(app, p.size);

    // 4: drawing (uses the previous frame's hover).
    sClipIndex.build(app.project);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p.origin, ImVec2(p.origin.x + p.size.x, p.origin.y + p.size.y), palette()[kPalBackground]);
    arrangeLanes(app, dl, p.origin, p.size);
    drawClipContent(app, dl, p.origin, p.size);
    drawTrackHeaders(app, p.origin, 0, kRulerHeight, p.size.y);
    drawRuler(app, dl, p.origin, p.size);
    drawPlayhead(app, dl, p.origin, p.size);
    drawGhost(app, dl, p.origin, p.size);

    // 5: knife preview or MIDI-lane hint, and the band.
    bool noGesture = app.dragMode == DragMode::None;
    if (p.inLanes && p.inside && !app.bandActive && noGesture) {
        if (app.activeTool == 1) drawKnifePreview(app, dl, p);
        else if (!app.hoverClipId) drawMidiHint(app, dl, p);
    } else if (app.activeTool == 1 && app.knifeActive) {
        drawKnifePreview(app, dl, p);
    }
    if (app.bandActive && app.dragMode == DragMode::Band) drawBand(app, dl, p);

    // 6-7: scrollbar, hover.
    scrollbar(app, dl, p);
    computeHover(app, p);
    hoverFeedback(app, p);

    // 8-10: ruler, knife, lanes, pool drop.
    rulerInput(app, p);
    sClipIndex.build(app.project);
    knifeInput(app, p);
    laneInput(app, p, p.origin);
    poolDrop(app, p);

    // 11: the context menu.
    drawCanvasContextMenu(app);
    if (app.ctxOpen && !ImGui::IsPopupOpen("CanvasContext")) app.ctxOpen = false;
}

}  // namespace

void drawArrangement(App& app) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
    app.preparePanel(kPanelArrangement, flags);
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
