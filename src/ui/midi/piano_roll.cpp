// The "PIANO ROLL" window: toolbar, ruler, keyboard, note grid, velocity lane,
// automation lane and scrollbars, with the note and automation gestures.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/commands/pattern_commands.h"
#include "app/app.h"
#include "doc/note_edits.h"
#include "doc/midi_edits.h"
#include "ui/common/dock.h"
#include "instruments/synth.h"
#include "view/dock_layout.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/midi/panels.h"
#include "ui/midi/piano_roll.h"

namespace qd {

namespace {

constexpr float kMaxNoteLen = 600.0f;

ImU32 col(int i) { return palette()[i]; }
ImU32 accent() { return col(kPalAccent); }
ImU32 dim() { return col(kPalDim); }
ImVec4 colV(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

float barLength(const App& app) {
    return app.grid.bpm > 0 ? 60.0f / app.grid.bpm * float(std::max(app.grid.beatsPerBar, 1)) : 0.0f;
}
float beatLength(const App& app) { return app.grid.bpm > 0 ? 60.0f / app.grid.bpm : 0.0f; }

// The instance the piano roll treats as current; selectedPatternClip follows it.
const MidiPatternClip* currentInstance(App& app, int trackId) {
    const MidiPatternClip* inst = app.project.midiClipById(app.selectedPatternClip);
    if (inst && inst->trackId == trackId) return inst;
    // None on the track: the first instance of the pattern being edited, if it has one.
    const int pat = editedPattern(app, trackId);
    for (const MidiPatternClip& c : app.project.midiClips)
        if (c.trackId == trackId && c.pattern == pat) {
            app.selectedPatternClip = c.id;
            return &c;
        }
    return nullptr;
}

bool isBlackKey(int pitch) {
    const int pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Sounds a freshly drawn note through the track's instrument.
void auditionNote(App& app, const Track& t, int pitch, float len) {
    const float dur = std::clamp(len, 0.12f, 0.45f);
    const int key = std::clamp(pitch + t.transpose, 0, 127);
    if (isSynthPlugin(t.instrument))
        app.engine.playSynthNote(t.id, t.instrument.c_str(), t.program, key, 0.8f, dur, 0, t.synth);
    else if (const SoundFont* sf = app.engine.soundFontFor(app.project, t))
        app.engine.playSf2Note(t.id, *sf, t.program, key, 0.8f, dur, 0);
}

AutomationLane* laneOf(Track& t, int param) {
    for (AutomationLane& l : t.automation)
        if (l.param == param) return &l;
    return nullptr;
}

float latestContent(const Track& t) {
    float end = 0;
    for (const MidiNote& n : t.notes) end = std::max(end, n.start + n.length);
    for (const AutomationLane& l : t.automation)
        for (const AutomationPoint& p : l.points) end = std::max(end, p.t);
    return end;
}

// ---- drawing ----------------------------------------------------------------------------

// Small labels: the pixel font only reads well at its own size.
void drawLabel(ImDrawList* dl, float x, float y, ImU32 c, const char* text) {
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, y), c, text);
}

// Vertical lines of the snap unit (not on bars) between y0 and y1, as in the grid and the velocity lane.
void drawUnitLines(ImDrawList* dl, const App& app, const PianoRollGeometry& g, float y0, float y1) {
    const float unit = pianoSnapUnit(app);
    const float bar = barLength(app), beat = beatLength(app);
    if (!(unit > 0) || unit * g.zoom < 6) return;
    const long first = long(std::floor(g.time(g.gridLeft) / unit));
    const long last = long(std::ceil(g.time(g.gridRight) / unit));
    for (long i = std::max(first, 0L); i <= last; ++i) {
        const float t = float(i) * unit;
        if (bar > 0) {
            const float inBar = std::fmod(t, bar);
            if (inBar < unit * 0.01f || bar - inBar < unit * 0.01f) continue;
        }
        const float x = g.x(t);
        bool onBeat = false;
        if (beat > 0) {
            const float b = t / beat;
            onBeat = std::fabs(b - std::round(b)) < 0.001f;
        }
        dl->AddLine(ImVec2(x, y0), ImVec2(x, y1), onBeat ? 0x696CB648u : col(kPalFineLine), onBeat ? 1.1f : 1.0f);
    }
}

void drawRuler(ImDrawList* dl, const App& app, const PianoRollGeometry& g, float localPlayhead) {
    const float left = g.winX, right = g.winX + g.winW, top = g.rulerTop, bottom = top + 22;
    dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), col(kPalRuler));
    drawLabel(dl, left + 8, top + 4, dim(), "BAR");
    dl->PushClipRect(ImVec2(g.gridLeft, top), ImVec2(right, bottom), true);
    const float bar = barLength(app), unit = pianoSnapUnit(app), beat = beatLength(app);
    if (bar > 0) {
        const long first = std::max(0L, long(std::floor(g.time(g.gridLeft) / bar)));
        const long last = long(std::ceil(g.time(g.gridRight) / bar));
        for (long b = first; b <= last; ++b) {
            const float x = g.x(float(b) * bar);
            dl->AddLine(ImVec2(x, top), ImVec2(x, bottom), 0xFF80D258u, 1.5f);
            char num[24];
            std::snprintf(num, sizeof num, "%ld", b + 1);
            drawLabel(dl, x + 4, top + 3, col(kPalText), num);
            if (unit > 0 && unit * g.zoom >= 3) {
                for (float t = float(b) * bar + unit; t < float(b + 1) * bar - unit * 0.01f; t += unit) {
                    const float tx = g.x(t);
                    const float rb = beat > 0 ? t / beat : 0.5f;
                    const bool onBeat = beat > 0 && std::fabs(rb - std::round(rb)) < 0.001f;
                    dl->AddLine(ImVec2(tx, bottom - (onBeat ? 9 : 5)), ImVec2(tx, bottom), onBeat ? col(kPalText) : dim());
                }
            }
        }
    }
    const float px = g.x(localPlayhead);
    dl->AddLine(ImVec2(px, top), ImVec2(px, bottom), app.playing ? accent() : col(kPalText), 1.5f);
    dl->PopClipRect();
}

void drawKeyboard(ImDrawList* dl, const PianoRollGeometry& g, int keyHeld) {
    const int rows = std::max(int((g.gridBottom - g.gridTop) / kPianoRowH), 1) + 1;
    dl->PushClipRect(ImVec2(g.winX, g.gridTop), ImVec2(g.gridLeft, g.gridBottom), true);
    for (int r = 0; r < rows; ++r) {
        const int p = g.topPitch - r;
        if (p < 0) break;
        const float y = g.rowTop(p);
        const bool black = isBlackKey(p);
        dl->AddRectFilled(ImVec2(g.winX + 2, y), ImVec2(g.gridLeft - 16, y + kPianoRowH),
                          p == keyHeld ? accent() : black ? 0xFF3C3634u : 0xFFD0D6D6u);
        dl->AddRect(ImVec2(g.winX + 2, y), ImVec2(g.gridLeft - 16, y + kPianoRowH), 0x3C000000u);
        const ImU32 tc = black ? 0xFFCDC8C8u : 0xFF4A4646u;
        const int pc = p % 12;
        if (pc == 0) {
            char c[16];
            std::snprintf(c, sizeof c, "C%d", p / 12 - 1);
            const float w = ImGui::CalcTextSize(c).x;
            drawLabel(dl, g.gridLeft - 16 - 2 - w, y, tc, c);
        } else {
            drawLabel(dl, g.winX + 3, y, tc, kPitchNames[pc]);
        }
    }
    dl->PopClipRect();
}

void drawGrid(ImDrawList* dl, const App& app, const Track& t, const PianoRollGeometry& g, float localPlayhead,
              bool hovered) {
    const PianoRollGesture& ges = app.pianoRoll.gesture;
    const ImVec2 gmin(g.gridLeft, g.gridTop), gmax(g.gridRight, g.gridBottom);
    dl->PushClipRect(gmin, gmax, true);
    dl->AddRectFilled(gmin, gmax, 0xFF211E1Eu);
    const int rows = int((g.gridBottom - g.gridTop) / kPianoRowH) + 1;
    for (int r = 0; r <= rows; ++r) {
        const int p = g.topPitch - r;
        if (p < 0) break;
        const float y = g.rowTop(p);
        dl->AddLine(ImVec2(g.gridLeft, y), ImVec2(g.gridRight, y), p % 12 == 0 ? col(kPalLine) : 0x782A2E2Eu);
    }
    const float bar = barLength(app);
    if (bar > 0) {
        const long first = std::max(0L, long(std::floor(g.time(g.gridLeft) / bar)));
        const long last = long(std::ceil(g.time(g.gridRight) / bar));
        for (long b = first; b <= last; ++b) {
            const float x = g.x(float(b) * bar);
            dl->AddLine(ImVec2(x, g.gridTop), ImVec2(x, g.gridBottom), 0x696CB648u, 1.35f);
        }
    }
    drawUnitLines(dl, app, g, g.gridTop, g.gridBottom);

    // Hover ghost where a click would add a note.
    const ImVec2 m = ImGui::GetIO().MousePos;
    const float defLen = pianoDefaultLength(app);
    if (hovered && ges.drag == NoteDrag::None && !ges.autoDrag && !ImGui::IsAnyMouseDown() && m.x >= g.gridLeft &&
        m.x < g.gridRight && m.y >= g.gridTop && m.y < g.gridBottom) {
        float tm = g.time(m.x);
        if (app.pianoRoll.snap) tm = pianoSnap(app, tm);
        tm = std::max(tm, 0.0f);
        const int p = g.topPitch - int(std::floor((m.y - g.gridTop) / kPianoRowH));
        bool covered = false;
        const int pat = editedPattern(app, t.id);
        for (const MidiNote& n : t.notes)
            if (n.pattern == pat && n.pitch == p && n.start <= tm && tm <= n.start + n.length) {
                covered = true;
                break;
            }
        if (p >= 0 && p <= 127 && !covered) {
            const float y = g.rowTop(p);
            dl->AddRectFilled(ImVec2(g.gridLeft, y), ImVec2(g.gridRight, y + kPianoRowH), 0x094FDFDFu);
            const float x0 = std::max(g.x(tm), g.gridLeft), x1 = std::min(g.x(tm + defLen), g.gridRight);
            dl->AddRectFilled(ImVec2(x0, y + 1), ImVec2(x1, y + kPianoRowH - 1), 0x284FDFDFu);
            dl->AddRect(ImVec2(x0, y + 1), ImVec2(x1, y + kPianoRowH - 1), 0x964FDFDFu);
        }
    }

    // Notes: only those on visible rows and inside the visible time span.
    const float t0 = g.time(g.gridLeft), t1 = g.time(g.gridRight);
    const int lowPitch = g.topPitch - rows;
    const uint32_t rgb = t.color & 0x00FFFFFFu;
    const int pat = editedPattern(app, t.id);
    for (const MidiNote& n : t.notes) {
        if (n.pattern != pat) continue;
        if (n.pitch > g.topPitch || n.pitch < lowPitch || n.start > t1 || n.start + n.length < t0) continue;
        const bool sel = app.prSelection.count(n.id) > 0;
        const float y = g.rowTop(n.pitch);
        const float x0 = g.x(n.start), x1 = g.x(n.start + n.length);
        ImU32 fill = rgb ? (rgb | (sel ? 0xEB000000u : 0xA0000000u)) : (sel ? col(kPalSelection) : col(kPalGhost));
        dl->AddRectFilled(ImVec2(x0, y + 1), ImVec2(x1, y + 15), fill);
        dl->AddRect(ImVec2(x0, y + 1), ImVec2(x1, y + 15), sel ? accent() : 0x82000000u);
        const ImU32 grip = 0x50FFFFFFu;
        dl->AddRectFilled(ImVec2(std::max(x1 - 5, x0), y + 4.8f), ImVec2(x1, y + 11.2f), grip);
        if (sel && x1 - x0 > 10) dl->AddRectFilled(ImVec2(x0, y + 4.8f), ImVec2(x0 + 5, y + 11.2f), grip);
    }

    if (ges.drag == NoteDrag::Draw) {
        const float y = g.rowTop(ges.addPitch);
        const float x0 = g.x(ges.addWorld), x1 = g.x(ges.addWorld + ges.addLen);
        dl->AddRectFilled(ImVec2(x0, y + 1), ImVec2(x1, y + 15), 0x464FDFDFu);
        dl->AddRect(ImVec2(x0, y + 1), ImVec2(x1, y + 15), accent(), 0, 0, 1.5f);
        char len[32];
        std::snprintf(len, sizeof len, "%.3fs", ges.addLen);
        dl->AddText(ImGui::GetFont(), 16.0f, ImVec2(x0 + 4, y - 18), col(kPalText), len);
    }

    const float px = g.x(localPlayhead);
    dl->AddLine(ImVec2(px, g.gridTop), ImVec2(px, g.gridBottom), app.playing ? accent() : col(kPalText), 1.5f);
    dl->PopClipRect();
    if (app.playing && px >= g.gridLeft && px <= g.gridRight)
        dl->AddTriangleFilled(ImVec2(px - 5, g.gridTop - 6), ImVec2(px + 5, g.gridTop - 6), ImVec2(px, g.gridTop),
                              accent());
}

// Centre and half-width of a note's bar in the velocity lane.
void velocityBar(const PianoRollGeometry& g, const MidiNote& n, float& cx, float& half) {
    const float w = (n.start + n.length - n.start) * g.zoom;
    half = w < 3 ? 1.5f : (w > 26 ? 13.0f : w * 0.5f);
    cx = std::clamp(g.x(n.start + n.length * 0.5f), g.gridLeft, g.gridRight);
}

void drawVelocityLane(ImDrawList* dl, const App& app, const Track& t, const PianoRollGeometry& g) {
    const float top = g.velTop(), bottom = top + 42;
    dl->AddRectFilled(ImVec2(g.winX, top), ImVec2(g.winX + g.winW, bottom), col(kPalScrollTrack));
    dl->PushClipRect(ImVec2(g.gridLeft, top), ImVec2(g.gridRight, bottom), true);
    drawUnitLines(dl, app, g, top, bottom);
    const float t0 = g.time(g.gridLeft), t1 = g.time(g.gridRight);
    const int pat = editedPattern(app, t.id);
    for (const MidiNote& n : t.notes) {
        if (n.pattern != pat || n.start > t1 || n.start + n.length < t0) continue;
        float cx, half;
        velocityBar(g, n, cx, half);
        const bool sel = app.prSelection.count(n.id) > 0;
        dl->AddRectFilled(ImVec2(cx - half, bottom - n.velocity * 34), ImVec2(cx + half, bottom),
                          sel ? accent() : col(kPalGhost));
    }
    dl->PopClipRect();
    drawLabel(dl, g.winX + 7, top + 3, dim(), "VEL");
}

void drawAutomationLane(ImDrawList* dl, const App& app, const Track& t, const PianoRollGeometry& g) {
    const float top = g.autoTop(), bottom = top + 50;
    dl->AddRectFilled(ImVec2(g.winX, top), ImVec2(g.winX + g.winW, bottom), col(kPalLaneEven));
    for (int i = 0; i < 5; ++i) {
        const float y = top + 5 + 10 * float(i);
        dl->AddLine(ImVec2(g.gridLeft, y), ImVec2(g.gridRight, y), col(kPalFineLine));
    }
    const int param = app.pianoRoll.automationParam;
    drawLabel(dl, g.winX + 7, top + 3, col(kPalText), kAutomationNames[std::clamp(param, 0, 3)]);
    dl->PushClipRect(ImVec2(g.gridLeft, top), ImVec2(g.gridRight, bottom), true);
    for (const AutomationLane& l : t.automation) {
        if (l.param != param) continue;
        ImVec2 prev;
        for (size_t i = 0; i < l.points.size(); ++i) {
            const ImVec2 p(g.x(l.points[i].t), g.autoY(std::clamp(l.points[i].v, 0.0f, 1.0f)));
            if (i > 0) dl->AddLine(prev, p, accent(), 2.0f);
            prev = p;
        }
        for (const AutomationPoint& ap : l.points) {
            const ImVec2 p(g.x(ap.t), g.autoY(std::clamp(ap.v, 0.0f, 1.0f)));
            dl->AddCircleFilled(p, 4, accent());
            dl->AddCircle(p, 5, col(kPalText), 0, 1.0f);
        }
    }
    dl->PopClipRect();
}

// ---- input ------------------------------------------------------------------------------

bool inRect(ImVec2 m, float x0, float y0, float x1, float y1) { return m.x >= x0 && m.x < x1 && m.y >= y0 && m.y < y1; }

int rowPitchAt(const PianoRollGeometry& g, float y) {
    return g.topPitch - int(std::floor((y - g.gridTop) / kPianoRowH));
}

// The first note of pattern `pat`, in stored order, of pitch p whose span holds t.
const MidiNote* noteAt(const Track& t, int pat, int p, float tm) {
    for (const MidiNote& n : t.notes)
        if (n.pattern == pat && n.pitch == p && n.start <= tm && tm <= n.start + n.length) return &n;
    return nullptr;
}

void notePress(App& app, Track& t, const PianoRollGeometry& g, ImVec2 m) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    ges.prim = 0;
    ges.moved = false;
    ges.before = app.project.captureState();
    const int p = rowPitchAt(g, m.y);
    const float tm = g.time(m.x);
    const MidiNote* hit = p >= 0 && p <= 127 ? noteAt(t, editedPattern(app, t.id), p, tm) : nullptr;
    const bool ctrl = ImGui::GetIO().KeyCtrl;
    if (hit && ctrl && app.prSelection.count(hit->id)) {
        selectHitNote(app, t, hit->id, true);
        return;
    }
    if (hit) {
        MidiNote* n = selectHitNote(app, t, hit->id, ctrl);
        ges.grabX = tm;
        ges.prim = n->id;
        ges.grabStart = n->start;
        ges.grabPitch = n->pitch;
        snapSelectionOrigins(app, t);
        if (std::fabs(tm - n->start) < 7 / g.zoom) ges.drag = NoteDrag::LeftEdge;
        else if (std::fabs(tm - (n->start + n->length)) < 7 / g.zoom) ges.drag = NoteDrag::RightEdge;
        else ges.drag = NoteDrag::Move;
        return;
    }
    if (ges.drag == NoteDrag::None && ImGui::GetIO().KeyShift) {
        ges.drag = NoteDrag::Band;
        ges.bandT0 = ges.bandT1 = tm;
        ges.bandP0 = ges.bandP1 = std::clamp(p, 0, 127);
        ges.bandBase = ctrl ? app.prSelection : std::set<int>();
        app.prSelection = ges.bandBase;
        return;
    }
    if (ges.drag == NoteDrag::None && p >= 0 && p <= 127) {
        ges.drag = NoteDrag::Draw;
        ges.addPitch = p;
        ges.addLen = pianoDefaultLength(app);
        ges.addWorld = app.pianoRoll.snap ? pianoSnap(app, tm) : tm;
        ges.addAnchor = ges.addWorld;
    }
}

void noteDrag(App& app, Track& t, const PianoRollGeometry& g, ImVec2 m) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    const float tm = g.time(m.x);
    const int q = rowPitchAt(g, m.y);
    switch (ges.drag) {
    case NoteDrag::Move: {
        if (std::fabs(tm - ges.grabX) > 0.004f || q != ges.grabPitch) ges.moved = true;
        if (!ges.moved) break;
        float s = tm - ges.grabX + ges.grabStart;
        if (app.pianoRoll.snap) s = pianoSnap(app, s);
        const float delta = s - ges.grabStart;
        const int pitchDelta = std::max(q, 0) - ges.grabPitch;
        for (const NoteSnap& o : ges.selectionOrigins)
            movePianoNote(app, t.id, o.id, o.start + delta, std::clamp(o.pitch + pitchDelta, 0, 127));
        break;
    }
    case NoteDrag::LeftEdge: {
        if (std::fabs(tm - ges.grabX) > 0.004f) ges.moved = true;
        const MidiNote* n = t.noteById(ges.prim);
        if (!ges.moved || !n) break;
        const float ns = app.pianoRoll.snap ? pianoSnap(app, tm) : tm;
        const float len = std::clamp(n->length + n->start - ns, 0.05f, kMaxNoteLen);
        const int pitch = n->pitch;
        const float end = n->start + n->length;
        movePianoNote(app, t.id, ges.prim, end - len, pitch);
        setPianoNoteLen(app, t.id, ges.prim, len);
        break;
    }
    case NoteDrag::RightEdge: {
        if (std::fabs(tm - ges.grabX) > 0.004f) ges.moved = true;
        const MidiNote* n = t.noteById(ges.prim);
        if (!ges.moved || !n) break;
        float len = tm - n->start;
        if (app.pianoRoll.snap) len = pianoSnap(app, len);
        setPianoNoteLen(app, t.id, ges.prim, std::clamp(len, 0.05f, kMaxNoteLen));
        break;
    }
    case NoteDrag::Draw: {
        float tp = std::max(tm, 0.0f);
        if (app.pianoRoll.snap) tp = pianoSnap(app, tp);
        if (std::fabs(tp - ges.addAnchor) > pianoSnapUnit(app) + 0.001f) {
            ges.moved = true;
            ges.addWorld = std::min(tp, ges.addAnchor);
            ges.addLen = std::min(std::fabs(tp - ges.addAnchor), kMaxNoteLen);
        } else {
            ges.addWorld = ges.addAnchor;
            ges.addLen = pianoDefaultLength(app);
        }
        break;
    }
    case NoteDrag::Velocity:
        if (m.y >= g.velTop() && m.y <= g.velTop() + 44) {
            ges.moved = true;
            const float delta = 1 - (m.y - g.velTop()) / 42 - ges.velocityAtPress;
            for (const auto& [id, v] : draggedVelocities(ges.velocityOrigins, delta)) setPianoVelocity(app, t.id, id, v);
        }
        break;
    case NoteDrag::Band: {
        ges.bandT1 = tm;
        ges.bandP1 = std::clamp(q, 0, 127);
        std::set<int> sel = ges.bandBase;
        const int pat = editedPattern(app, t.id);
        for (int id : notesInBand(t, ges.bandT0, ges.bandT1, ges.bandP0, ges.bandP1))
            if (const MidiNote* n = t.noteById(id); n && n->pattern == pat) sel.insert(id);
        app.prSelection = std::move(sel);
        break;
    }
    default:
        break;
    }
}

void noteRelease(App& app, Track& t) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    if (ges.drag == NoteDrag::Draw) {
        const float len = ges.addLen > 0.05f ? ges.addLen : 0.05f;
        addPianoNote(app, t.id, ges.addPitch, ges.addWorld, len, 0.8f);
        app.pianoRoll.lastLength = len;
        if (const Track* tr = app.project.trackById(t.id)) auditionNote(app, *tr, ges.addPitch, len);
    } else if (ges.drag != NoteDrag::None && ges.moved) {
        if (const MidiNote* n = t.noteById(ges.prim)) app.pianoRoll.lastLength = n->length;
        const char* label = ges.drag == NoteDrag::Move       ? "Move note"
                            : ges.drag == NoteDrag::Velocity ? "Edit velocity"
                                                             : "Resize note";
        app.endMidiEdit(label, std::move(ges.before));
    }
    ges.before = ProjectState();
    ges.selectionOrigins.clear();
    ges.velocityOrigins.clear();
    ges.bandBase.clear();
    ges.drag = NoteDrag::None;
    ges.prim = 0;
}

void velocityPress(App& app, Track& t, const PianoRollGeometry& g, ImVec2 m) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    ges.moved = false;
    ges.before = app.project.captureState();
    ges.prim = 0;
    const float tm = g.time(m.x);
    const int pat = editedPattern(app, t.id);
    for (const MidiNote& n : t.notes) {
        if (n.pattern != pat) continue;
        float cx, half;
        velocityBar(g, n, cx, half);
        if (std::fabs(cx - m.x) <= 14 && n.start - 0.02f <= tm && tm <= n.start + n.length + 0.02f) {
            ges.prim = n.id;
            // A bar of a selected note drags every selected note's velocity by as much.
            if (!app.prSelection.count(n.id)) app.prSelection = {n.id};
            ges.velocityAtPress = n.velocity;
            ges.velocityOrigins.clear();
            for (int id : app.prSelection)
                if (const MidiNote* s = t.noteById(id)) ges.velocityOrigins.emplace_back(id, s->velocity);
            ges.drag = NoteDrag::Velocity;
            return;
        }
    }
}

void automationPress(App& app, Track& t, const PianoRollGeometry& g, ImVec2 m) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    ges.autoBefore = app.project.captureState();
    AutomationLane* lane = laneOf(t, app.pianoRoll.automationParam);
    if (!lane) {
        t.automation.push_back(AutomationLane{app.pianoRoll.automationParam, {}});
        lane = &t.automation.back();
    }
    int best = -1;
    float bestD = 13;
    for (size_t i = 0; i < lane->points.size(); ++i) {
        const float dx = g.x(lane->points[i].t) - m.x;
        const float dy = g.autoY(std::clamp(lane->points[i].v, 0.0f, 1.0f)) - m.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    if (best < 0) {
        const float nt = std::max(0.0f, g.time(m.x));
        lane->points.push_back({nt, std::clamp((g.autoTop() + 45 - m.y) / 40, 0.0f, 1.0f)});
        std::stable_sort(lane->points.begin(), lane->points.end(),
                         [](const AutomationPoint& a, const AutomationPoint& b) { return a.t < b.t; });
        float bd = FLT_MAX;
        for (size_t i = 0; i < lane->points.size(); ++i)
            if (std::fabs(lane->points[i].t - nt) < bd) {
                bd = std::fabs(lane->points[i].t - nt);
                best = int(i);
            }
    }
    ges.autoPointIndex = best;
    ges.autoDrag = true;
}

void automationDrag(App& app, Track& t, const PianoRollGeometry& g, ImVec2 m) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    AutomationLane* lane = laneOf(t, app.pianoRoll.automationParam);
    if (!lane || ges.autoPointIndex < 0 || ges.autoPointIndex >= int(lane->points.size())) return;
    AutomationPoint& p = lane->points[size_t(ges.autoPointIndex)];
    p.t = std::max(0.0f, g.time(m.x));
    p.v = std::clamp((g.autoTop() + 45 - m.y) / 40, 0.0f, 1.0f);
}

const std::vector<AutomationLane>* automationBefore(const ProjectState& s, int trackId) {
    for (const Track& t : s.tracks)
        if (t.id == trackId) return &t.automation;
    return nullptr;
}

bool samePoints(const std::vector<AutomationLane>& a, const std::vector<AutomationLane>& b) {
    auto filled = [](const std::vector<AutomationLane>& v) {
        std::vector<const AutomationLane*> out;
        for (const AutomationLane& l : v)
            if (!l.points.empty()) out.push_back(&l);
        return out;
    };
    auto fa = filled(a), fb = filled(b);
    if (fa.size() != fb.size()) return false;
    for (size_t i = 0; i < fa.size(); ++i) {
        if (fa[i]->param != fb[i]->param || fa[i]->points.size() != fb[i]->points.size()) return false;
        for (size_t k = 0; k < fa[i]->points.size(); ++k)
            if (fa[i]->points[k].t != fb[i]->points[k].t || fa[i]->points[k].v != fb[i]->points[k].v) return false;
    }
    return true;
}

void automationRelease(App& app, Track& t) {
    PianoRollGesture& ges = app.pianoRoll.gesture;
    std::stable_sort(t.automation.begin(), t.automation.end(),
                     [](const AutomationLane& a, const AutomationLane& b) { return a.param < b.param; });
    if (AutomationLane* lane = laneOf(t, app.pianoRoll.automationParam))
        std::stable_sort(lane->points.begin(), lane->points.end(),
                         [](const AutomationPoint& a, const AutomationPoint& b) { return a.t < b.t; });
    const std::vector<AutomationLane>* before = automationBefore(ges.autoBefore, t.id);
    if (before && samePoints(*before, t.automation)) {
        t.automation = *before;  // a click on a point without moving it changes nothing
    } else {
        const float end = latestContent(t);
        const float bar = app.project.barSec();
        for (MidiPatternClip& c : app.project.midiClips)
            if (c.trackId == t.id && c.length < end) {
                c.length = end;
                if (bar > 0) c.lengthBars = end / bar;
            }
        app.endMidiEdit("Edit automation", std::move(ges.autoBefore));
    }
    ges.autoBefore = ProjectState();
    ges.autoDrag = false;
    ges.autoPointIndex = -1;
}

void automationRemove(App& app, Track& t, const PianoRollGeometry& g, float mx) {
    AutomationLane* lane = laneOf(t, app.pianoRoll.automationParam);
    if (!lane) return;
    int best = -1;
    float bestD = 12;
    for (size_t i = 0; i < lane->points.size(); ++i) {
        const float d = std::fabs(g.x(lane->points[i].t) - mx);
        if (d <= bestD) {
            if (best >= 0 && d == bestD) continue;
            bestD = d;
            best = int(i);
        }
    }
    if (best < 0) return;
    const int trackId = t.id, param = app.pianoRoll.automationParam;
    app.doChange("Delete automation point", [&] {
        if (Track* tr = app.project.trackById(trackId))
            if (AutomationLane* l = laneOf(*tr, param)) l->points.erase(l->points.begin() + best);
    });
}

void contextMenu(App& app, Track& t) {
    PianoRollState& pr = app.pianoRoll;
    if (!ImGui::BeginPopup("PRContext")) return;
    const int trackId = t.id;
    const float unit = pianoSnapUnit(app);
    char pn[16];
    pitchText(pn, sizeof pn, pr.ctxPitch);
    char label[96];
    std::snprintf(label, sizeof label, "Add note here (%s, %.3fs)", pn, pr.ctxTime);
    if (ImGui::MenuItem(label)) {
        float start = pr.ctxTime - 0.1f, len = 0.25f;
        if (pr.snap) {
            len = unit;
            start = pianoSnap(app, pr.ctxTime) - unit * 0.5f;
        }
        addPianoNote(app, trackId, pr.ctxPitch, start, len, 0.8f);
        pr.lastLength = len;
    }
    const bool any = !app.prSelection.empty();
    if (ImGui::MenuItem("Delete selected", "Del", false, any)) deletePianoNotes(app, trackId, app.prSelection);
    if (ImGui::MenuItem("Select all", "Ctrl+A", false, !t.notes.empty()))
        for (const MidiNote& n : t.notes)
            if (n.pattern == editedPattern(app, t.id)) app.prSelection.insert(n.id);
    if (ImGui::MenuItem("Duplicate selected", "Ctrl+D", false, any)) duplicateSelected(app, t, unit);
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, any)) copySelectedNotes(app, t);
    if (ImGui::MenuItem("Paste at playhead", "Ctrl+V", false, !pr.clipboard.empty())) pasteNotes(app, t);
    if (ImGui::MenuItem("Quantize to grid", "Q", false, any)) quantizeSelected(app, t);
    ImGui::SetNextItemWidth(120);
    ImGui::SliderInt("Quantize strength", &pr.quantizeStrength, 0, 100, "%d%%");
    ImGui::Checkbox("Quantize note ends", &pr.quantizeEnds);
    ImGui::MenuItem("Transpose (Shift: octave)", "Up / Down", false, false);  // a reminder of the keys
    ImGui::EndPopup();
}

void keys(App& app, Track& t) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput) return;
    auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
    if (pressed(GLFW_KEY_DELETE) && !app.prSelection.empty()) {
        deletePianoNotes(app, t.id, app.prSelection);
    } else if (io.KeyCtrl && pressed(GLFW_KEY_D)) {
        if (!app.prSelection.empty()) duplicateSelected(app, t, pianoSnapUnit(app));
    } else if (io.KeyCtrl && pressed(GLFW_KEY_C)) {
        copySelectedNotes(app, t);
    } else if (io.KeyCtrl && pressed(GLFW_KEY_V)) {
        pasteNotes(app, t);
    } else if (io.KeyCtrl && pressed(GLFW_KEY_A)) {
        for (const MidiNote& n : t.notes)
            if (n.pattern == editedPattern(app, t.id)) app.prSelection.insert(n.id);
        app.toast("Selected all notes");
    } else if (!io.KeyCtrl && pressed(GLFW_KEY_Q)) {
        quantizeSelected(app, t);
    } else if (!io.KeyCtrl && pressed(GLFW_KEY_UP)) {
        transposeSelected(app, t, io.KeyShift ? 12 : 1);
    } else if (!io.KeyCtrl && pressed(GLFW_KEY_DOWN)) {
        transposeSelected(app, t, io.KeyShift ? -12 : -1);
    }
}

void wheel(App& app, const PianoRollGeometry& g) {
    PianoRollState& pr = app.pianoRoll;
    const ImGuiIO& io = ImGui::GetIO();
    const float w = io.MouseWheel;
    if (w == 0) return;
    if (io.KeyCtrl) {
        const float mt = g.time(io.MousePos.x);
        pr.zoom = std::clamp(pr.zoom * (w > 0 ? 1.18f : 0.85f), 4.0f, 1024.0f);
        pr.scrollX = std::max(0.0f, mt * pr.zoom - (io.MousePos.x - g.gridLeft));
    } else if (io.KeyShift) {
        pr.scrollX -= w * 70;
    } else {
        pr.topPitch += int(w);
    }
    pr.topPitch = std::clamp(pr.topPitch, 0, 127);
}

void noTrack(App& app) {
    ImGui::TextColored(colV(accent()), "No MIDI track.\n");
    ImGui::TextColored(colV(dim()), "Create one from the ARRANGEMENT\nor the instrument picker in the track list.");
    if (ImGui::Button("[ + Create MIDI Track ]")) addMidiTrack(app, "Synth");
}

}  // namespace

void drawPianoRollPanel(App& app) {
    PianoRollState& pr = app.pianoRoll;
    PianoRollGesture& ges = pr.gesture;
    PianoRollGeometry& g = pr.geo;
    g.valid = false;
    if (!pr.open) {
        pr.focused = false;
        pr.viewTrack = 0;  // opened again, it shows the notes afresh
        return;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 size(std::min(vp->Size.x * 0.82f, 820.0f), std::min(vp->Size.y * 0.78f, 600.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    if (!panelDocked(app, kPanelPianoRoll))  // docked, it takes its node's size
        ImGui::SetNextWindowSizeConstraints(ImVec2(420, 320), ImVec2(FLT_MAX, FLT_MAX));
    if (pr.focusRequest) {
        pr.focusRequest = false;
        ImGui::SetNextWindowFocus();
    }
    preparePanel(app, kPanelPianoRoll, flags);
    if (!ImGui::Begin("PIANO ROLL", &pr.open, flags)) {
        pr.focused = false;
        ImGui::End();
        return;
    }
    pr.focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);

    Track* tp = app.project.trackById(app.selectedMidiTrack);
    if (!tp || tp->kind != kTrackMidi) {
        noTrack(app);
        ImGui::End();
        return;
    }
    const int trackId = tp->id;
    const MidiPatternClip* inst = currentInstance(app, trackId);
    const float instStart = inst ? inst->start : 0.0f;
    const float localPlayhead = inst ? std::max(0.0f, app.playhead - instStart) : app.playhead;

    const ImVec2 wpos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
    pianoRollToolbar(app, *tp, localPlayhead, wsize.x);
    Track* t = app.project.trackById(trackId);  // the toolbar may have changed the project
    if (!t || t->kind != kTrackMidi || app.selectedMidiTrack != trackId) {
        ImGui::End();
        return;
    }

    g.winX = wpos.x;
    g.winY = wpos.y;
    g.winW = wsize.x;
    g.winH = wsize.y;
    g.rulerTop = ImGui::GetCursorScreenPos().y;
    g.gridTop = g.rulerTop + 22;
    // The automation lane only when the grid keeps at least 8 rows beside it.
    g.autoLane = wpos.y + wsize.y - 116 - g.gridTop >= 8 * kPianoRowH;
    g.gridBottom = wpos.y + wsize.y - (g.autoLane ? 116 : 66);
    g.gridLeft = wpos.x + 69;
    g.gridRight = wpos.x + wsize.x;
    if (g.gridBottom - g.gridTop < 4) {
        ImGui::End();
        return;
    }
    const float gridW = g.gridRight - g.gridLeft, gridH = g.gridBottom - g.gridTop;
    // A track shown for the first time since the window opened: its notes in view.
    if (pr.viewTrack != trackId) {
        pr.viewTrack = trackId;
        pr.topPitch = topPitchForNotes(*t, int(gridH / kPianoRowH), pr.topPitch);
        if (!t->notes.empty()) {
            float first = t->notes[0].start;
            for (const MidiNote& n : t->notes) first = std::min(first, n.start);
            pr.scrollX = first * pr.zoom < gridW * 0.75f ? 0.0f : first * pr.zoom - 24;
        }
    }

    // The whole canvas is one item, so presses here never move the window.
    ImGui::SetCursorScreenPos(ImVec2(wpos.x, g.rulerTop));
    ImGui::InvisibleButton("##prcanvas", ImVec2(wsize.x, wpos.y + wsize.y - g.rulerTop),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();  // true during its own press, unlike IsWindowHovered
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;

    if (hovered) wheel(app, g);

    // Horizontal extent, scroll clamp and follow.
    const float bar = barLength(app);
    const float contentEnd = std::max({8.0f, latestContent(*t), localPlayhead + 2});
    const float maxScroll = std::max(0.0f, (contentEnd + 4 * bar) * pr.zoom - gridW);
    pr.scrollX = std::clamp(pr.scrollX, 0.0f, maxScroll);
    if (pr.follow && app.playing && !ges.hScroll) {
        const float px = pr.zoom * localPlayhead;
        if (px - pr.scrollX > 0.78f * gridW || px - pr.scrollX < 0)
            pr.scrollX = std::clamp(px - 0.28f * gridW, 0.0f, maxScroll);
    }
    g.zoom = pr.zoom;
    g.scrollX = pr.scrollX;
    g.topPitch = pr.topPitch;

    // Scrollbar geometry.
    const float vTop = g.gridTop + 1, vBottom = g.gridBottom - 1, vH = vBottom - vTop;
    const float visibleRows = gridH / kPianoRowH;
    const float vThumb = std::min(std::max(28.0f, vH * (visibleRows / 128)), vH);
    const float vThumbTop = vTop + (1 - float(pr.topPitch) / 127) * (vH - vThumb);
    const float hW = wsize.x - 4, hLeft = wpos.x + 2, hTop = g.hbarTop();
    const float hThumb = std::min(std::max(24.0f, hW * hW / (maxScroll + hW)), hW);
    const float hThumbLeft = hLeft + (maxScroll > 0 ? std::min(hW - hThumb, pr.scrollX / maxScroll * (hW - hThumb)) : 0);

    // ---- presses ----
    const bool inGrid = inRect(m, g.gridLeft, g.gridTop, g.gridRight, g.gridBottom);
    const bool inVel = inRect(m, g.winX, g.velTop(), g.winX + g.winW, g.velTop() + 42);
    const bool inAuto = g.autoLane && inRect(m, g.winX, g.autoTop(), g.winX + g.winW, g.autoTop() + 50);
    if (hovered && ImGui::IsMouseClicked(0)) {
        if (inRect(m, g.gridLeft, g.rulerTop, g.gridRight, g.gridTop)) {
            float tm = std::max(0.0f, g.time(m.x));
            if (pr.snap) tm = pianoSnap(app, tm);
            app.playhead = instStart + tm;
            app.forgetStartedNotes();
        } else if (inRect(m, g.gridLeft - 13, vTop, g.gridLeft - 1, vBottom)) {
            ges.vScroll = true;
            ges.vScrollGrabbed = m.y - vThumbTop;
        } else if (maxScroll > 0 && inRect(m, hLeft, hTop, hLeft + hW, hTop + 20)) {
            ges.hScroll = true;
            ges.hScrollGrabbed = (m.x >= hThumbLeft && m.x < hThumbLeft + hThumb) ? m.x - hThumbLeft : hThumb * 0.5f;
        } else if (inRect(m, g.winX, g.gridTop, g.gridLeft - 16, g.gridBottom)) {
            // A key of the keyboard sounds through the track's instrument.
            const int p = rowPitchAt(g, m.y);
            if (p >= 0 && p <= 127) {
                auditionNote(app, *t, p, 0.45f);
                pr.keyHeld = p;
            }
        } else if (inGrid) {
            notePress(app, *t, g, m);
        } else if (inVel) {
            velocityPress(app, *t, g, m);
        } else if (inAuto) {
            automationPress(app, *t, g, m);
        }
    }
    if (hovered && ImGui::IsMouseClicked(2) && inGrid) {
        const int p = rowPitchAt(g, m.y);
        if (const MidiNote* n = p >= 0 && p <= 127 ? noteAt(*t, editedPattern(app, t->id), p, g.time(m.x)) : nullptr) {
            if (app.prSelection.count(n->id) && app.prSelection.size() > 1) deletePianoNotes(app, trackId, app.prSelection);
            else deletePianoNotes(app, trackId, {n->id});
        }
    }
    if (hovered && ImGui::IsMouseClicked(1)) {
        if (inGrid || inVel) {
            pr.ctxPitch = std::clamp(rowPitchAt(g, m.y), 0, 127);
            float tm = g.time(m.x);
            if (pr.snap) tm = pianoSnap(app, tm);
            pr.ctxTime = tm;
            ImGui::OpenPopup("PRContext");
        } else if (inAuto) {
            automationRemove(app, *t, g, m.x);
        }
    }
    if (hovered && ImGui::IsMouseReleased(1) && !inAuto) ImGui::OpenPopup("PRContext");

    // ---- drags and releases ----
    if (io.MouseDown[0]) {
        if (ges.vScroll && vH - vThumb > 0)
            pr.topPitch = std::clamp(
                int(std::lround((1 - (m.y - ges.vScrollGrabbed - vTop) / (vH - vThumb)) * 127)), 0, 127);
        if (ges.hScroll && hW - hThumb > 0)
            pr.scrollX = std::clamp((m.x - hLeft - ges.hScrollGrabbed) / (hW - hThumb) * maxScroll, 0.0f, maxScroll);
        if (ges.drag != NoteDrag::None) noteDrag(app, *t, g, m);
        if (ges.autoDrag) automationDrag(app, *t, g, m);
    } else {
        ges.vScroll = ges.hScroll = false;
        pr.keyHeld = -1;
        if (ges.drag != NoteDrag::None) noteRelease(app, *t);
        if (ges.autoDrag) automationRelease(app, *t);
    }
    t = app.project.trackById(trackId);
    if (!t) {
        ImGui::End();
        return;
    }
    g.zoom = pr.zoom;
    g.scrollX = pr.scrollX;
    g.topPitch = pr.topPitch;
    g.valid = true;

    // ---- hover feedback ----
    if (hovered && inGrid && ges.drag == NoteDrag::None && !ImGui::IsAnyMouseDown()) {
        const int p = rowPitchAt(g, m.y);
        const float tm = g.time(m.x);
        const int pat = editedPattern(app, t->id);
        for (const MidiNote& n : t->notes) {
            if (n.pitch != p || n.pattern != pat) continue;
            const float x0 = g.x(n.start), x1 = g.x(n.start + n.length);
            if (m.x < x0 - 2 || m.x > x1 + 2) continue;
            if (m.x - x0 < 8 || x1 - m.x < 8) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
            if (n.start <= tm && tm <= n.start + n.length) {
                ImGui::SetTooltip("%s%d  vel %.0f  at %.3fs  len %.3fs\ndrag: move \xC2\xB7 edge drag: extend \xC2\xB7 "
                                  "middle-click: delete",
                                  kPitchNames[n.pitch % 12], n.pitch / 12 - 1, n.velocity * 100, n.start, n.length);
            }
            break;
        }
    }
    if (hovered && inVel && !ImGui::IsAnyMouseDown()) ImGui::SetTooltip("Drag velocity bars to set note velocity");

    // ---- drawing ----
    ImDrawList* dl = ImGui::GetWindowDrawList();
    drawRuler(dl, app, g, localPlayhead);
    drawKeyboard(dl, g, pr.keyHeld);
    dl->AddRectFilled(ImVec2(g.gridLeft - 13, vTop), ImVec2(g.gridLeft - 1, vBottom), col(kPalScrollTrack));
    dl->AddRectFilled(ImVec2(g.gridLeft - 12, vThumbTop), ImVec2(g.gridLeft - 2, vThumbTop + vThumb),
                      ges.vScroll ? accent() : col(kPalLine));
    drawGrid(dl, app, *t, g, localPlayhead, hovered);
    if (ges.drag == NoteDrag::Band) {
        const ImVec2 a(g.x(std::min(ges.bandT0, ges.bandT1)), g.rowTop(std::max(ges.bandP0, ges.bandP1)));
        const ImVec2 b(g.x(std::max(ges.bandT0, ges.bandT1)), g.rowTop(std::min(ges.bandP0, ges.bandP1)) + kPianoRowH);
        dl->AddRectFilled(a, b, paletteAlpha(kPalAccent, 40));
        dl->AddRect(a, b, accent());
    }
    drawVelocityLane(dl, app, *t, g);
    if (g.autoLane) drawAutomationLane(dl, app, *t, g);
    if (maxScroll > 0) {
        dl->AddRectFilled(ImVec2(hLeft, hTop), ImVec2(hLeft + hW, hTop + 20), col(kPalScrollTrack));
        dl->AddRectFilled(ImVec2(hThumbLeft, hTop + 3), ImVec2(hThumbLeft + hThumb, hTop + 17),
                          ges.hScroll ? accent() : col(kPalLine));
    }

    if (pr.focused) keys(app, *t);
    if (Track* tc = app.project.trackById(trackId)) contextMenu(app, *tc);
    ImGui::End();
}

}  // namespace qd
