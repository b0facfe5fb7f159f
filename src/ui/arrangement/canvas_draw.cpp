// Drawing of the arrangement canvas: lanes and grid, audio clips with their
// waveforms, fades and edges, pattern instances, the ruler, the playhead, the
// drag ghost, and the min/max waveform renderer. Reads state only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "doc/clip_stretch.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/theme.h"

namespace qd {

namespace {


ImU32 pal(int role) { return palette()[role]; }
ImU32 withAlpha(ImU32 c, int a) { return (c & 0x00FFFFFFu) | (ImU32(std::clamp(a, 0, 255)) << 24); }
float pulse(float speed) { return 0.5f + 0.5f * std::sin(speed * float(ImGui::GetTime())); }

struct Frame {
    CanvasView v;
    ImVec2 o, size;
    float leftT, rightT;  // visible time span
    ImVec2 at(float x, float y) const { return ImVec2(o.x + x, o.y + y); }
};

Frame frameOf(const App& app, const ImVec2& origin, const ImVec2& size) {
    Frame f{canvasView(app), origin, size, 0, 0};
    f.leftT = f.v.xToTime(f.v.headerWidth);
    f.rightT = f.v.xToTime(size.x);
    return f;
}

void text(ImDrawList* dl, float fontSize, ImVec2 p, ImU32 col, const char* s) {
    dl->AddText(ImGui::GetFont(), fontSize, p, col, s);
}

// The first and one-past-last lane intersecting the canvas.
void visibleLanes(const App& app, const Frame& f, int& first, int& last) {
    int n = int(app.project.tracks.size());
    first = std::max(0, f.v.laneAt(kRulerHeight));
    last = std::min(n, f.v.laneAt(f.size.y) + 2);
}

}  // namespace

// ---- lanes and grid -------------------------------------------------------------------------

static void drawGrid(App& app, ImDrawList* dl, const Frame& f) {
    double beat = 60.0 / double(app.grid.bpm);
    double bar = beat * std::max(1, app.grid.beatsPerBar);
    int unit = app.grid.unit;
    if (unit < 0 || unit > 5) unit = app.grid.autoUnit(app.canvas.zoom);
    double ul = app.grid.unitLength(unit);
    float top = f.o.y + kRulerHeight, bottom = f.o.y + f.size.y;
    ImU32 lineCol = pal(kPalLine);
    long b0 = std::max(0L, long(std::floor(f.leftT / bar)) - 1), b1 = long(std::ceil(f.rightT / bar)) + 3;
    for (long b = b0; b <= b1; ++b) {
        float x = f.v.timeToX(float(double(b) * bar));
        if (x < f.v.headerWidth - 1 || x > f.size.x + 1) continue;
        dl->AddLine(ImVec2(f.o.x + x + 0.5f, top), ImVec2(f.o.x + x + 0.5f, bottom), lineCol);
    }
    if (!(ul * app.canvas.zoom >= 6)) return;
    long n = std::lround(beat / ul);
    bool dim = n != 1 && ul * app.canvas.zoom < 20;
    long j0 = long(std::floor(f.leftT / ul)) - 1, j1 = long(std::ceil(f.rightT / ul)) + 3;
    for (long j = j0; j <= j1; ++j) {
        double t = double(j) * ul;
        double r = std::fmod(t, bar);
        if (r < 0) r += bar;
        if (r < 0.01 * ul || bar - r < 0.01 * ul) continue;
        float x = f.v.timeToX(float(t));
        if (x < f.v.headerWidth - 1 || x > f.size.x + 1) continue;
        ImU32 col = n > 0 && j % n == 0 ? lineCol : (dim ? 0x782A2E2Eu : pal(kPalFineLine));
        dl->AddLine(ImVec2(f.o.x + x + 0.5f, top), ImVec2(f.o.x + x + 0.5f, bottom), col);
    }
}

void arrangeLanes(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size) {
    Frame f = frameOf(app, origin, size);
    dl->PushClipRect(f.at(f.v.headerWidth, kRulerHeight), f.at(size.x, size.y), true);
    int first, last;
    visibleLanes(app, f, first, last);
    const bool solo = app.project.anySolo();
    for (int i = first; i < last; ++i) {
        const Track& t = app.project.tracks[size_t(i)];
        float y = f.v.laneTop(i);
        ImVec2 a = f.at(f.v.headerWidth, y), b = f.at(size.x, y + kLaneHeight);
        dl->AddRectFilled(a, b, pal(i % 2 == 0 ? kPalLaneEven : kPalLaneOdd));
        dl->AddRectFilled(a, b, Project::trackAudible(t, solo) ? pal(kPalLaneOdd) : 0x5A1E1E78u);
        if (app.rangeActive && app.rangeTrackId == t.id) {
            float x0 = std::max(f.v.timeToX(app.rangeStart), f.v.headerWidth);
            float x1 = std::min(f.v.timeToX(app.rangeEnd), size.x);
            if (x1 > x0) {
                dl->AddRectFilled(f.at(x0, y + 1), f.at(x1, y + 45), 0x1E4FDFDF);
                dl->AddRect(f.at(x0, y + 1), f.at(x1, y + 45), 0x964FDFDF);
            }
        }
        if (t.color != 0) dl->AddRectFilled(a, b, withAlpha(t.color, 14));
    }
    if (app.canvas.showGrid) drawGrid(app, dl, f);
    for (int i = 0; i <= int(app.project.tracks.size()); ++i) {
        float y = f.v.laneTop(i) - 1;
        if (y < kRulerHeight - 1 || y > size.y) continue;
        dl->AddLine(f.at(f.v.headerWidth, y + 0.5f), f.at(size.x, y + 0.5f), pal(kPalLine));
    }
    dl->PopClipRect();
}

// ---- audio clips ------------------------------------------------------------------------------

static void drawFadeSide(App& app, ImDrawList* dl, const Frame& f, const Clip& c, bool in, float x0, float x1,
                         float y0) {
    const CanvasGlow& g = app.canvas.glow;
    DragMode mode = in ? DragMode::FadeIn : DragMode::FadeOut;
    bool dragging = app.canvas.dragMode == mode && app.canvas.dragClipId == c.id;
    float value = dragging ? app.canvas.dragFadeLength : (in ? c.fadeIn : c.fadeOut);
    bool active = dragging || (app.canvas.hoverClipId == c.id && app.canvas.hoverFade == (in ? -1 : 1));
    ImU32 col = active ? pal(kPalAccent) : pal(kPalSelection);
    float glow = in ? g.fadeInT : g.fadeOutT;
    if (!active) glow = 0;
    float dir = in ? 1.0f : -1.0f;
    float edge = in ? x0 : x1;
    if (value > 0 && value < c.length) {
        float xf = f.v.timeToX(in ? c.start + value : c.start + c.length - value);
        dl->AddTriangleFilled(f.at(edge, y0 + 3), f.at(xf, y0 + 3), f.at(xf, y0 + 15), 0x8CD8D84F);
        float hx = in ? xf : xf - 4;
        dl->AddRectFilled(f.at(hx, y0 + 3), f.at(hx + 4, y0 + 17), col);
        float dx = in ? xf + 2 : xf - 2;
        dl->AddCircleFilled(f.at(dx, y0 + 6), 3.5f + 1.5f * glow, col);
        if (glow > 0.02f)
            dl->AddCircle(f.at(dx, y0 + 6), 6.5f + 3 * glow, withAlpha(0x4FDFDF, int(150 * glow)), 0, 1.5f);
        if (dragging)
            dl->AddLine(f.at(xf + dir, y0 + 2), f.at(xf + dir, y0 + 16), pal(kPalAccent), 2);
    } else {
        ImVec2 p0 = f.at(edge + dir, y0 + 2), p1 = f.at(edge + dir * 13, y0 + 2), p2 = f.at(edge + dir, y0 + 14);
        dl->AddTriangleFilled(p0, p1, p2, withAlpha(0x4FDFDF, int(80 + 70 * glow)));
        dl->AddTriangle(p0, p1, p2, withAlpha(0x4FDFDF, int(80 + 70 * glow)), 1.5f);
        if (glow > 0.02f) {
            ImVec2 b0 = f.at(in ? x0 : x1 - 19, y0), b1 = f.at(in ? x0 + 19 : x1, y0 + 21);
            dl->AddRectFilled(b0, b1, withAlpha(0x4FDFDF, int(26 * glow)));
            dl->AddRect(b0, b1, withAlpha(0x4FDFDF, int(160 * glow)));
        }
        if (dragging) {
            float xf = f.v.timeToX(in ? c.start + std::max(0.0f, value) : c.start + c.length - std::max(0.0f, value));
            dl->AddLine(f.at(xf + dir, y0 + 2), f.at(xf + dir, y0 + 16), pal(kPalAccent), 2);
        }
    }
}

// The inner edge of a clip's fade handle (in: its right edge, out: its left edge),
// with a few pixels to spare: the clip's name and badges stay between the two.
static float fadeHandleInnerX(const App& app, const Frame& f, const Clip& c, bool in, float x0, float x1) {
    DragMode mode = in ? DragMode::FadeIn : DragMode::FadeOut;
    bool dragging = app.canvas.dragMode == mode && app.canvas.dragClipId == c.id;
    float value = dragging ? app.canvas.dragFadeLength : (in ? c.fadeIn : c.fadeOut);
    if (value > 0 && value < c.length) {
        float xf = f.v.timeToX(in ? c.start + value : c.start + c.length - value);
        return in ? xf + 10 : xf - 10;
    }
    return in ? x0 + 16 : x1 - 16;
}

static void drawOneClip(App& app, ImDrawList* dl, const Frame& f, const Clip& c, float laneTop) {
    const CanvasGlow& g = app.canvas.glow;
    float x0 = f.v.timeToX(c.start), x1 = f.v.timeToX(c.start + c.length);
    float y0 = laneTop + 2, y1 = laneTop + 44, w = x1 - x0;
    bool selected = app.selectedClips.count(c.id) != 0;
    bool hovered = app.canvas.hoverClipId == c.id;
    const Sample* smp = app.project.sampleById(c.sampleId);

    ImU32 body = c.color != 0 ? ImU32(c.color) : (c.pitchLock ? 0xFF1E2426u : pal(kPalClip));
    if (selected) {
        ImU32 halo = withAlpha(0x60CEFF, 14 + int(12 * pulse(2.4f)));
        dl->AddRectFilled(f.at(x0 - 2, y0 - 2), f.at(x1 + 2, y1 + 2), halo);
    } else if (g.hoverGlowId == c.id && g.hoverGlowT > 0.01f) {
        dl->AddRectFilled(f.at(x0 - 2, y0 - 2), f.at(x1 + 2, y1 + 2), withAlpha(0xFFFFFF, int(16 * g.hoverGlowT)));
    }
    dl->AddRectFilled(f.at(x0 + 2, y0 + 3), f.at(x1 + 2, y1 + 3), 0x6E0E0A08);
    dl->AddRectFilled(f.at(x0, y0), f.at(x1, y1), body);
    dl->AddRect(f.at(x0, y0), f.at(x1, y1), selected ? pal(kPalSelection) : pal(kPalClipOutline));
    if (app.playing && c.start <= app.playhead && app.playhead < c.start + c.length)
        dl->AddRect(f.at(x0, y0), f.at(x1, y1), withAlpha(0x4FDFDF, 30 + int(26 * pulse(2 * 3.14159265f * 1.8f))));

    // Waveform and texts only over the visible part of the clip.
    float vx0 = std::max(x0, f.v.headerWidth - 2), vx1 = std::min(x1, f.size.x + 2);
    if (smp && c.srcEnd > c.srcStart && x1 - 1 > x0 + 1) {
        // Draw only the visible columns: map the visible span back to the section.
        float a = std::max(x0 + 1, vx0), b = std::min(x1 - 1, vx1);
        if (b > a) {
            float span = c.srcEnd - c.srcStart, full = (x1 - 1) - (x0 + 1);
            float u0 = (a - (x0 + 1)) / full, u1 = (b - (x0 + 1)) / full;
            float s0, s1;
            if (c.reversed) s0 = c.srcEnd - u1 * span, s1 = c.srcEnd - u0 * span;
            else s0 = c.srcStart + u0 * span, s1 = c.srcStart + u1 * span;
            drawWaveform(dl, *smp, s0, s1, f.at(a, y0 + 5), f.at(b, y1 - 3),
                         selected ? pal(kPalSelection) : pal(kPalLoop), c.reversed);
        }
    }

    // The name between the two fade handles; the badge (lock, reverse, rate) keeps
    // its place at the right end of that span and the name gives way to it.
    char badge[48] = "";
    const char* base = !c.name.empty() ? c.name.c_str() : (smp && !smp->name.empty() ? smp->name.c_str() : "?");
    if (c.reversed && c.pitchLock) std::snprintf(badge, sizeof badge, "[LK] \xE2\x86\x94");
    else if (c.reversed) std::snprintf(badge, sizeof badge, "\xE2\x86\x94");
    else if (c.pitchLock) std::snprintf(badge, sizeof badge, "[LK]");
    else if (std::fabs(c.rate - 1.0f) > 0.001f) std::snprintf(badge, sizeof badge, "x%.2f", c.rate);
    if (c.stretch != 1.0f || c.followTempo) {  // time-stretched: the ratio, "~" when it follows the tempo
        const size_t at = std::strlen(badge);
        std::snprintf(badge + at, sizeof badge - at, "%s%s%.2f", at ? " " : "", c.followTempo ? "~" : "\xE2\x87\xB9", double(c.stretch));
    }
    float nameL = x0 + 3, nameR = x1 - 3;
    if (w > 14) {
        nameL = fadeHandleInnerX(app, f, c, true, x0, x1);
        nameR = fadeHandleInnerX(app, f, c, false, x0, x1);
    }
    nameL = std::max(nameL, vx0 + 3);
    dl->PushClipRect(f.at(std::max(x0, f.v.headerWidth), y0), f.at(std::min(x1, f.size.x), y1), true);
    if (nameR > nameL) {
        ImFont* font = ImGui::GetFont();
        const float badgeW = badge[0] ? font->CalcTextSizeA(16, 1e9f, 0, badge).x : 0;
        const float nameW = font->CalcTextSizeA(16, 1e9f, 0, base).x;
        float badgeX = std::min(nameL + nameW + 10, nameR - badgeW);
        if (badge[0] && badgeX >= nameL) {
            text(dl, 16, f.at(badgeX, y0 + 1), pal(kPalAccent), badge);
        } else {
            badgeX = nameR + 10;  // no room for the badge: the name takes the span
        }
        dl->PushClipRect(f.at(nameL, y0), f.at(std::max(nameL, std::min(nameR, badgeX - 6)), y1), true);
        text(dl, 16, f.at(nameL, y0 + 1), pal(kPalText), base);
        dl->PopClipRect();
    }
    if (w > 24)
        dl->AddRectFilled(f.at(x0 + 3, y1 - 7), f.at(x0 + 3 + std::min(w, 200.0f) * c.gain, y1 - 5), pal(kPalAccent));
    if (!c.note.empty() && w > 64) {
        std::string note = c.note;
        bool cut = false;
        ImFont* font = ImGui::GetFont();
        while (note.size() > 1 && font->CalcTextSizeA(12, 1e9f, 0, note.c_str()).x > w - 8) note.pop_back(), cut = true;
        if (cut) note += "...";
        text(dl, 12, f.at(x0 + 3, y0 + 19), 0x69FFFFFF, note.c_str());
    }
    dl->PopClipRect();

    if (w > 14) {
        drawFadeSide(app, dl, f, c, true, x0, x1, y0);
        drawFadeSide(app, dl, f, c, false, x0, x1, y0);
    } else if (selected || hovered) {
        dl->AddCircleFilled(f.at(x0 + 2, y0 + 5), 3,
                            hovered && app.canvas.hoverFade == -1 ? pal(kPalAccent) : pal(kPalSelection));
        dl->AddCircleFilled(f.at(x1 - 2, y0 + 5), 3,
                            hovered && app.canvas.hoverFade == 1 ? pal(kPalAccent) : pal(kPalSelection));
    }

    if (selected || hovered) {
        float s = 5 + 2 * g.edgeGlowT;
        for (int side = -1; side <= 1; side += 2) {
            bool active = (app.canvas.dragClipId == c.id &&
                           (app.canvas.dragMode == (side < 0 ? DragMode::ResizeLeft : DragMode::ResizeRight) ||
                            (side > 0 && app.canvas.dragMode == DragMode::Stretch))) ||
                          (hovered && app.canvas.hoverEdge == side);
            float ex = side < 0 ? x0 : x1;
            if (active) {
                float gx0 = side < 0 ? ex - s : ex - 2 * s, gx1 = side < 0 ? ex + 2 * s : ex + s;
                dl->AddRectFilled(f.at(gx0, y0), f.at(gx1, y1), withAlpha(0x4FDFDF, int(36 * g.edgeGlowT)));
            }
            ImU32 col = active ? pal(kPalAccent) : (selected ? pal(kPalSelection) : pal(kPalLoop));
            float sx0 = side < 0 ? x0 : x1 - s, sx1 = side < 0 ? x0 + s : x1;
            dl->AddRectFilled(f.at(sx0, y0), f.at(sx1, y1), col);
        }
        dl->AddRectFilled(f.at(x0 + 1.5f, y0 + 17), f.at(x0 + 3.5f, y0 + 29), pal(kPalRuler));
        dl->AddRectFilled(f.at(x1 - 3.5f, y0 + 17), f.at(x1 - 1.5f, y0 + 29), pal(kPalRuler));
        dl->AddRectFilled(f.at(x0 + 1.5f, y0 + 20), f.at(x0 + 3.5f, y0 + 26), pal(kPalBackground));
        dl->AddRectFilled(f.at(x1 - 3.5f, y0 + 20), f.at(x1 - 1.5f, y0 + 26), pal(kPalBackground));
    }
    if (selected && w > 40) {
        float tx0 = x0 + 0.38f * w, tx1 = x0 + 0.62f * w;
        if (tx1 - tx0 >= 12) {
            dl->AddRectFilled(f.at(tx0, y0), f.at(tx1, y0 + 4), pal(kPalSelection));
            dl->AddRectFilled(f.at(tx0 + 2, y0 + 5), f.at(tx1 - 2, y0 + 7), pal(kPalClipOutline));
        }
    }
}

// The colour a track's pattern instances are drawn in: its own colour, else
// the teal its notes have in the piano roll, so that an uncoloured MIDI track
// still stands out from the lane.
static ImU32 trackDrawColour(const Track& t) { return t.color != 0 ? (ImU32(t.color) | 0xFF000000u) : pal(kPalGhost); }

static void drawPatternInstances(App& app, ImDrawList* dl, const Frame& f, const Track& t, float laneTop) {
    const ImU32 base = trackDrawColour(t);
    // The notes' pitch span sets the miniature's rows: a melody uses the height, a single pitch sits in the middle.
    int lowPitch = 127, highPitch = 0;
    for (const MidiNote& note : t.notes) {
        lowPitch = std::min(lowPitch, note.pitch);
        highPitch = std::max(highPitch, note.pitch);
    }
    const int rows = std::max(highPitch - lowPitch + 1, 8);
    const int bottomPitch = lowPitch - (rows - (highPitch - lowPitch + 1)) / 2;
    const float nameH = 13, areaTop = laneTop + nameH + 2, areaBottom = laneTop + kLaneHeight - 4;
    const float rowH = (areaBottom - areaTop) / float(rows);
    const float barH = std::clamp(rowH, 2.0f, 5.0f);
    for (const MidiPatternClip& m : app.project.midiClips) {
        if (m.trackId != t.id || m.start > f.rightT || m.start + m.length < f.leftT) continue;
        float x0 = f.v.timeToX(m.start), x1 = f.v.timeToX(m.start + m.length);
        bool dragged = app.canvas.dragMode == DragMode::PatternMove && app.canvas.dragClipId == m.id;
        bool hovered = app.canvas.hoverPatternClip == m.id;
        bool current = app.selectedMidiTrack == t.id && app.selectedPatternClip == m.id;
        ImVec2 a = f.at(x0, laneTop + 2), b = f.at(x1, laneTop + kLaneHeight - 2);
        dl->AddRectFilled(a, b, withAlpha(base, dragged ? 0x90 : hovered ? 0x78 : 0x5A));
        dl->AddRectFilled(a, f.at(x1, laneTop + 2 + nameH), withAlpha(base, 0xD0));
        dl->PushClipRect(a, b, true);
        for (const MidiNote& note : t.notes) {
            if (note.pattern != m.pattern || note.start >= m.length) continue;
            float nx0 = f.v.timeToX(m.start + note.start);
            float nx1 = f.v.timeToX(m.start + std::min(note.start + note.length, m.length));
            if (nx1 < f.v.headerWidth || nx0 > f.size.x) continue;
            float ny = areaBottom - (float(note.pitch - bottomPitch) + 0.5f) * rowH - barH * 0.5f;
            ImU32 col = app.prSelection.count(note.id) ? pal(kPalAccent) : 0xE6F0F0F0u;
            dl->AddRectFilled(f.at(nx0, ny), f.at(std::max(nx1 - 1, nx0 + 2), ny + barH), col);
        }
        // A track of one pattern names the instance by the track, as it always did;
        // a track of several, by the pattern the instance plays.
        const Pattern* pt = t.patterns.size() > 1 ? t.patternById(m.pattern) : nullptr;
        if (x1 - x0 > 24)
            text(dl, 13, f.at(x0 + 4, laneTop + 2), 0xFF101010u, pt ? pt->name.c_str() : t.name.c_str());
        dl->PopClipRect();
        const ImU32 edge = (dragged || hovered || current) ? pal(kPalAccent) : base;
        dl->AddRect(a, b, edge, 0, 0, current ? 2.0f : 1.0f);
    }
}

void drawClipContent(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size) {
    Frame f = frameOf(app, origin, size);
    const ClipIndex& index = app.canvas.clipIndex;
    dl->PushClipRect(f.at(f.v.headerWidth, kRulerHeight), f.at(size.x, size.y), true);
    int first, last;
    visibleLanes(app, f, first, last);
    for (int i = first; i < last; ++i) {
        const Track& t = app.project.tracks[size_t(i)];
        float top = f.v.laneTop(i);
        if (t.kind == kTrackMidi) {
            drawPatternInstances(app, dl, f, t, top);
            continue;
        }
        for (int id : t.clipIds) {
            const Clip* c = index.get(id);
            if (!c || c->start > f.rightT || c->start + c->length < f.leftT) continue;
            drawOneClip(app, dl, f, *c, top);
        }
        if (app.audioRec.active && app.audioRec.armedTrack == t.id) {
            // The take being recorded grows from where it began to the playhead.
            const float x0 = f.v.timeToX(app.audioRec.startedAt), x1 = f.v.timeToX(std::max(app.playhead, app.audioRec.startedAt));
            dl->AddRectFilled(f.at(x0, top + 2), f.at(x1, top + 44), IM_COL32(0xE0, 0x3C, 0x3C, 0x50));
            dl->AddRect(f.at(x0, top + 2), f.at(x1, top + 44), IM_COL32(0xE0, 0x3C, 0x3C, 0xC0));
            text(dl, 13, f.at(x0 + 4, top + 4), pal(kPalText), app.audioRec.takeName.c_str());
        }
    }
    dl->PopClipRect();
}

// ---- ruler, playhead, ghost --------------------------------------------------------------------

void drawRuler(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size) {
    Frame f = frameOf(app, origin, size);
    dl->AddRectFilled(f.at(0, 0), f.at(size.x, kRulerHeight), pal(kPalRuler));
    dl->AddRect(f.at(0, 0), f.at(size.x, kRulerHeight), pal(kPalLine));
    dl->PushClipRect(f.at(f.v.headerWidth, 0), f.at(size.x, kRulerHeight), true);

    float ls = app.canvas.loopDragActive ? app.canvas.loopDragStart : app.project.loopStart;
    float le = app.canvas.loopDragActive ? app.canvas.loopDragEnd : app.project.loopEnd;
    if (ls >= 0 && ls < le && f.v.timeToX(le) >= f.v.headerWidth && f.v.timeToX(ls) <= size.x) {
        float xs = f.v.timeToX(ls), xe = f.v.timeToX(le);
        dl->AddRectFilled(f.at(xs, 2), f.at(xe, 24), app.canvas.loopDragActive ? 0x2A60CEFFu : 0x1660CEFFu);
        dl->AddRect(f.at(xs, 2), f.at(xe, 24), app.canvas.loopDragActive ? 0xA060CEFFu : pal(kPalLoop));
        dl->AddTriangleFilled(f.at(xs - 3, 2), f.at(xs + 1, 2), f.at(xs, 8), 0xD260CEFF);
        dl->AddTriangleFilled(f.at(xe - 1, 2), f.at(xe + 3, 2), f.at(xe, 8), 0xD260CEFF);
    }

    float beat = 60.0f / app.grid.bpm;
    float bar = float(std::max(1, app.grid.beatsPerBar)) * beat;
    long v0 = long(std::floor(f.leftT / bar)), v1 = long(std::ceil(f.rightT / bar));
    char buf[32];
    for (long v = v0; v <= v1; ++v) {
        float x = f.v.timeToX(float(v) * bar);
        if (x < f.v.headerWidth - 1 || x > size.x + 1) continue;
        dl->AddLine(f.at(x + 0.5f, 3), f.at(x + 0.5f, 23), pal(kPalDim));
        std::snprintf(buf, sizeof buf, "%ld", v + 1);
        text(dl, 16, f.at(x + 4, 4), pal(kPalText), buf);
        if (float(v) * bar <= app.playhead && app.playhead < float(v + 1) * bar)
            dl->AddRectFilled(f.at(x + 1, 1), f.at(x + bar * app.canvas.zoom - 1, 25), 0x0C60CEFF);
        if (app.project.tsNum > 1)
            for (int k = 1; k < app.project.tsNum; ++k) {
                float bx = x + float(k) * beat * app.canvas.zoom;
                if (bx > size.x) break;
                dl->AddLine(f.at(bx + 0.5f, 18), f.at(bx + 0.5f, 23), pal(kPalDim));
            }
    }

    // Bar.beat readout under the pointer.
    ImVec2 m = ImGui::GetIO().MousePos;
    float mx = m.x - origin.x, my = m.y - origin.y;
    if (my >= 0 && my < kRulerHeight && mx >= f.v.headerWidth && mx <= size.x && !ImGui::IsMouseDown(0) &&
        app.canvas.dragMode == DragMode::None) {
        float d = std::max(0.0f, f.v.xToTime(mx));
        int barNo = int(d / bar);
        int beatNo = int((d - float(barNo) * bar) / beat);
        std::snprintf(buf, sizeof buf, "%d.%d", barNo + 1, beatNo + 1);
        float tw = ImGui::GetFont()->CalcTextSizeA(16, 1e9f, 0, buf).x;
        dl->AddLine(f.at(mx, 3), f.at(mx, 23), 0x46FFFFFF);
        dl->AddRectFilled(f.at(mx + 2, 2), f.at(mx + 8 + tw, 24), 0xE10E0A08);
        text(dl, 16, f.at(mx + 5, 3), pal(kPalText), buf);
    }
    dl->PopClipRect();
}

void drawPlayhead(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size) {
    Frame f = frameOf(app, origin, size);
    float x = f.v.timeToX(app.playhead);
    if (x < f.v.headerWidth || x > size.x) return;
    dl->AddTriangleFilled(f.at(x - 5, 1), f.at(x + 5, 1), f.at(x, 26), pal(kPalAccent));
    ImU32 band = app.playing ? withAlpha(0x50C8FF, 14 + int(12 * pulse(9))) : 0x0A50C8FFu;
    dl->AddRectFilled(f.at(x - 4, 0), f.at(x + 5, size.y), band);
    if (app.playing) {
        dl->AddRectFilled(f.at(x - 9, 0), f.at(x - 6, size.y), 0x0A4FDFDF);
        dl->AddRectFilled(f.at(x - 6, 0), f.at(x - 3, size.y), 0x104FDFDF);
    }
    dl->AddRectFilled(f.at(x, 26), f.at(x + 1, size.y), pal(kPalAccent));
}

void drawGhost(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size) {
    if (!app.canvas.ghostVisible || app.canvas.ghostTrack < 0 || app.canvas.ghostTrack >= int(app.project.tracks.size())) return;
    Frame f = frameOf(app, origin, size);
    float x0 = f.v.timeToX(app.canvas.ghostStart), x1 = f.v.timeToX(app.canvas.ghostStart + app.canvas.ghostLength);
    if (x1 < f.v.headerWidth || x0 > size.x) return;
    float top = f.v.laneTop(app.canvas.ghostTrack);
    char buf[96];
    if (app.canvas.dragMode == DragMode::FadeIn || app.canvas.dragMode == DragMode::FadeOut) {
        dl->AddRect(f.at(x0, top + 2), f.at(x1, top + 44), pal(kPalAccent), 0, 0, 1.5f);
        std::snprintf(buf, sizeof buf, "%s %.2fs \xE2\x80\x94 release to set",
                      app.canvas.dragMode == DragMode::FadeIn ? "fade in" : "fade out", app.canvas.dragFadeLength);
        text(dl, 13, f.at(x0 + 3, top + 30), pal(kPalAccent), buf);
        return;
    }
    dl->PushClipRect(f.at(f.v.headerWidth, kRulerHeight), f.at(size.x, size.y), true);
    if (app.canvas.dragMode == DragMode::Move)
        dl->AddRectFilled(f.at(f.v.headerWidth, top), f.at(size.x, top + kLaneHeight), 0x1A3C8C8C);
    dl->AddRectFilled(f.at(x0, top + 2), f.at(x1, top + 44), withAlpha(pal(kPalGhost), 0x3C));
    dl->AddRect(f.at(x0, top + 2), f.at(x1, top + 44), pal(kPalGhost));
    const Sample* s = app.project.sampleById(app.canvas.ghostSampleId);
    if (s && app.canvas.ghostLength > 0.02f && s->durationSec() > 0) {
        float a = std::max(x0 + 2, f.v.headerWidth), b = std::min(x1 - 2, size.x);
        float span = std::min(s->durationSec(), app.canvas.ghostLength), full = (x1 - 2) - (x0 + 2);
        if (b > a && full > 0)
            drawWaveform(dl, *s, (a - (x0 + 2)) / full * span, (b - (x0 + 2)) / full * span, f.at(a, top + 6),
                         f.at(b, top + 38), pal(kPalAccent), false);
    }
    if (app.canvas.dragMode == DragMode::Move)
        std::snprintf(buf, sizeof buf, "start=%.2fs  len=%.2fs", app.canvas.ghostStart, app.canvas.ghostLength);
    else if (app.canvas.dragMode == DragMode::ResizeLeft || app.canvas.dragMode == DragMode::ResizeRight) {
        const Clip* c = app.project.clipById(app.canvas.dragClipId);
        std::snprintf(buf, sizeof buf, "[ %s %.2fs ]", c && c->pitchLock ? "trim" : "stretch", app.canvas.ghostLength);
    } else if (app.canvas.dragMode == DragMode::Stretch) {
        const Clip* c = app.project.clipById(app.canvas.dragClipId);
        const float ratio = c ? stretchForLength(*c, app.canvas.ghostLength) : 1.0f;
        std::snprintf(buf, sizeof buf, "[ time-stretch x%.3f  %.2fs ]", double(ratio), app.canvas.ghostLength);
    } else
        std::snprintf(buf, sizeof buf, "[ %.2fs ]", app.canvas.ghostLength);
    text(dl, 16, f.at(x0 + 2, top + 1), pal(kPalGhost), buf);
    dl->PopClipRect();
}

// ---- waveform ------------------------------------------------------------------------------------

namespace {

// One channel's pyramid `mips` drawn as min/max columns, one per pixel, in mn..mx.
void drawChannel(ImDrawList* dl, const std::vector<std::vector<Peak>>& mips, int level, double rate, float srcStart,
                 float srcEnd, ImVec2 mn, ImVec2 mx, unsigned colour, bool reversed) {
    const float width = mx.x - mn.x, height = mx.y - mn.y;
    if (height <= 0.5f || mips.empty()) return;
    level = std::min(level, int(mips.size()) - 1);
    const std::vector<Peak>& peaks = mips[size_t(level)];
    const int n = int(width);
    const double D = double(srcEnd - srcStart) / double(width);
    const long long B = 128LL << level;
    const float yc = (mn.y + mx.y) * 0.5f, hh = height * 0.5f;
    const long long count = (long long)peaks.size();
    for (int i = 0; i < n; ++i) {
        double a, b;
        if (reversed) a = srcEnd - (i + 1) * D, b = srcEnd - i * D;
        else a = srcStart + i * D, b = srcStart + (i + 1) * D;
        long long f0 = (long long)(a * rate), f1 = (long long)(b * rate);
        if (f1 <= f0) f1 = f0 + 1;
        long long k0 = f0 / B, k1 = f1 / B;
        if (f0 < 0 || k0 >= count) continue;
        float lo = peaks[size_t(k0)].min, hi = peaks[size_t(k0)].max;
        if (k1 != k0 && k1 < count) {
            lo = std::min(lo, peaks[size_t(k1)].min);
            hi = std::max(hi, peaks[size_t(k1)].max);
        }
        float y0 = std::max(mn.y, yc - hi * hh), y1 = std::min(mx.y, yc - lo * hh);
        if (y1 - y0 >= 0.5f) dl->AddRectFilled(ImVec2(mn.x + float(i), y0), ImVec2(mn.x + float(i) + 1, y1), colour);
    }
}

}  // namespace

// A stereo sample draws its left channel in the upper half and its right in the
// lower, a pixel apart: two lanes read better at clip height than an overlay.
void drawWaveform(ImDrawList* dl, const Sample& s, float srcStart, float srcEnd, ImVec2 mn, ImVec2 mx,
                  unsigned colour, bool reversed) {
    float width = mx.x - mn.x, height = mx.y - mn.y;
    if (width <= 0.5f || height <= 0.5f) return;
    if (s.data.empty() || s.mips.empty() || s.rate == 0) {
        dl->AddRectFilled(mn, mx, colour);
        return;
    }
    if (srcEnd - srcStart <= 0) return;
    const int level = s.pickMip(float(double(s.rate) * double(srcEnd - srcStart) / double(width)));
    if (!s.stereo() || s.mipsRight.empty() || height < 8) {
        drawChannel(dl, s.mips, level, double(s.rate), srcStart, srcEnd, mn, mx, colour, reversed);
        return;
    }
    const float mid = std::floor((mn.y + mx.y) * 0.5f);
    drawChannel(dl, s.mips, level, double(s.rate), srcStart, srcEnd, mn, ImVec2(mx.x, mid), colour, reversed);
    drawChannel(dl, s.mipsRight, level, double(s.rate), srcStart, srcEnd, ImVec2(mn.x, mid + 1), mx, colour, reversed);
}

}  // namespace qd
