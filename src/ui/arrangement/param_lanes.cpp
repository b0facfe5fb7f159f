#include "ui/arrangement/param_lanes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/commands/lane_commands.h"
#include "doc/lane_edits.h"
#include "ui/arrangement/canvas.h"
#include "ui/common/theme.h"

namespace qd {

namespace {

constexpr float kRowPad = 5;       // px above the highest value and below the lowest
constexpr float kPointRadius = 4;
constexpr float kPointHitRadius = 7;

ImU32 pal(int role) { return palette()[role]; }

// Value <-> y inside one automation row.
struct RowMap {
    float top = 0, lo = 0, hi = 1;
    float y(float v) const {
        const float span = hi > lo ? hi - lo : 1.0f;
        return top + kParamRowHeight - kRowPad - std::clamp((v - lo) / span, 0.0f, 1.0f) * (kParamRowHeight - 2 * kRowPad);
    }
    float v(float y) const {
        const float k = (top + kParamRowHeight - kRowPad - y) / (kParamRowHeight - 2 * kRowPad);
        return lo + std::clamp(k, 0.0f, 1.0f) * (hi - lo);
    }
};

bool soundFontTrack(const App& app, const Track& t) {
    return t.kind == kTrackMidi && app.project.soundFontByName(t.instrument) != nullptr;
}

int trackIndexOf(const App& app, int id) {
    for (size_t i = 0; i < app.project.tracks.size(); ++i)
        if (app.project.tracks[i].id == id) return int(i);
    return -1;
}

int laneIndexOf(const Track& t, const std::string& param) {
    for (size_t i = 0; i < t.lanes.size(); ++i)
        if (t.lanes[i].param == param) return int(i);
    return -1;
}

// Top of lane row `row` of track index i.
float rowTop(const CanvasView& v, int i, int row) { return v.laneTop(i) + kLaneHeight + float(row) * kParamRowHeight; }

// Snapped like the canvas's other gestures; Alt or Shift places it freely.
float pointTime(const App& app, float t) {
    const ImGuiIO& io = ImGui::GetIO();
    t = std::max(0.0f, t);
    if (!app.canvas.snapEnabled || io.KeyAlt || io.KeyShift) return t;
    return std::max(0.0f, app.grid.snap(t, app.canvas.zoom));
}

// The lane as it is drawn: with the point being added or moved in place.
ParamLane shownLane(const App& app, const Track& t, const ParamLane& lane, int& dragged) {
    dragged = -1;
    const LanePointDrag& d = app.canvas.laneDrag;
    if (!d.active || d.trackId != t.id || d.param != lane.param) return lane;
    ParamLane out = lane;
    if (d.point < 0) dragged = addLanePoint(out, LanePoint{d.t, d.v, kCurveLinear});
    else if (d.moved) dragged = moveLanePoint(out, d.point, d.t, d.v);
    else dragged = d.point;
    return out;
}

void drawCurve(ImDrawList* dl, const ImVec2& o, const CanvasView& v, const ParamLane& lane, const RowMap& m,
               float left, float right, int dragged) {
    const ImU32 line = pal(kPalAccent);
    if (lane.points.empty()) return;
    auto at = [&](float t, float val) { return ImVec2(o.x + v.timeToX(t), o.y + m.y(val)); };
    const LanePoint& first = lane.points.front();
    dl->AddLine(ImVec2(o.x + left, o.y + m.y(first.v)), at(first.t, first.v), line, 1.5f);
    for (size_t i = 0; i + 1 < lane.points.size(); ++i) {
        const LanePoint &a = lane.points[i], &b = lane.points[i + 1];
        if (a.curve == kCurveHold) {
            dl->AddLine(at(a.t, a.v), at(b.t, a.v), line, 1.5f);
            dl->AddLine(at(b.t, a.v), at(b.t, b.v), line, 1.5f);
        } else {
            dl->AddLine(at(a.t, a.v), at(b.t, b.v), line, 1.5f);
        }
    }
    const LanePoint& last = lane.points.back();
    dl->AddLine(at(last.t, last.v), ImVec2(o.x + right, o.y + m.y(last.v)), line, 1.5f);
    for (size_t i = 0; i < lane.points.size(); ++i) {
        const ImVec2 p = at(lane.points[i].t, lane.points[i].v);
        const bool held = int(i) == dragged;
        if (lane.points[i].curve == kCurveHold)
            dl->AddRectFilled(ImVec2(p.x - kPointRadius, p.y - kPointRadius), ImVec2(p.x + kPointRadius, p.y + kPointRadius),
                              held ? pal(kPalText) : line);
        else
            dl->AddCircleFilled(p, kPointRadius, held ? pal(kPalText) : line);
        dl->AddCircle(p, kPointRadius + 1, pal(kPalText), 0, 1.0f);
    }
}

}  // namespace

void drawParamLanes(App& app, ImDrawList* dl, const ImVec2& o, const ImVec2& size) {
    if (app.canvas.expandedTracks.empty()) return;
    const CanvasView v = canvasView(app);
    const float hw = v.headerWidth;
    dl->PushClipRect(ImVec2(o.x + hw, o.y + kRulerHeight), ImVec2(o.x + size.x, o.y + size.y - kScrollbarHeight), true);
    for (size_t i = 0; i < app.project.tracks.size(); ++i) {
        const Track& t = app.project.tracks[i];
        if (!app.canvas.isExpanded(t.id)) continue;
        const float top = v.laneTop(int(i)) + kLaneHeight, bottom = top + v.extraBelow(int(i));
        if (bottom < kRulerHeight || top > size.y) continue;
        dl->AddRectFilled(ImVec2(o.x + hw, o.y + top), ImVec2(o.x + size.x, o.y + bottom), pal(kPalBackground));
        for (size_t r = 0; r < t.lanes.size(); ++r) {
            const ParamLane& stored = t.lanes[r];
            const LaneParamInfo info = laneParamInfo(t, stored.param);
            const RowMap m{rowTop(v, int(i), int(r)), info.lo, info.hi};
            dl->AddRectFilled(ImVec2(o.x + hw, o.y + m.top), ImVec2(o.x + size.x, o.y + m.top + kParamRowHeight),
                              pal(r % 2 == 0 ? kPalLaneEven : kPalLaneOdd));
            dl->AddLine(ImVec2(o.x + hw, o.y + m.top + kParamRowHeight - 0.5f),
                        ImVec2(o.x + size.x, o.y + m.top + kParamRowHeight - 0.5f), pal(kPalLine));
            int dragged = -1;
            const ParamLane lane = shownLane(app, t, stored, dragged);
            if (lane.points.empty()) {
                // No point yet: the stored value, dimmed.
                const float y = o.y + m.y(info.def);
                for (float x = hw; x < size.x; x += 8)
                    dl->AddLine(ImVec2(o.x + x, y), ImVec2(o.x + std::min(x + 4, size.x), y), pal(kPalDim));
            }
            drawCurve(dl, o, v, lane, m, hw, size.x, dragged);
            if (dragged >= 0 && app.canvas.laneDrag.active) {
                const LanePoint& p = lane.points[size_t(dragged)];
                const std::string text = laneValueText(lane.param, p.v);
                const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
                float x = v.timeToX(p.t) + 8, y = m.y(p.v) - ts.y * 0.5f;
                if (x + ts.x + 6 > size.x) x = v.timeToX(p.t) - ts.x - 10;
                y = std::clamp(y, m.top, m.top + kParamRowHeight - ts.y);
                dl->AddRectFilled(ImVec2(o.x + x - 3, o.y + y - 1), ImVec2(o.x + x + ts.x + 3, o.y + y + ts.y + 1), 0xE0101010);
                dl->AddText(ImVec2(o.x + x, o.y + y), pal(kPalText), text.c_str());
            }
        }
        dl->AddLine(ImVec2(o.x + hw, o.y + bottom - 0.5f), ImVec2(o.x + size.x, o.y + bottom - 0.5f), pal(kPalLine));
    }
    dl->PopClipRect();
}

void drawParamLaneHeaders(App& app, const ImVec2& o, const ImVec2& size) {
    if (app.canvas.expandedTracks.empty()) return;
    const CanvasView v = canvasView(app);
    const float hw = v.headerWidth;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int removeTrack = 0, addTrack = 0;
    std::string removeParam, addParam;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 0));
    for (size_t i = 0; i < app.project.tracks.size(); ++i) {
        const Track& t = app.project.tracks[i];
        if (!app.canvas.isExpanded(t.id)) continue;
        const float top = v.laneTop(int(i)) + kLaneHeight, bottom = top + v.extraBelow(int(i));
        if (bottom < kRulerHeight || top > size.y) continue;
        ImGui::PushID(t.id);
        ImGui::PushID("lanes");
        dl->AddRectFilled(ImVec2(o.x, o.y + top), ImVec2(o.x + hw, o.y + bottom), pal(kPalBackground));
        dl->AddLine(ImVec2(o.x + 10, o.y + top), ImVec2(o.x + 10, o.y + bottom - 6), pal(kPalLine));
        for (size_t r = 0; r < t.lanes.size(); ++r) {
            const ParamLane& lane = t.lanes[r];
            const float y = rowTop(v, int(i), int(r));
            const ImVec2 a(o.x + 14, o.y + y), b(o.x + hw, o.y + y + kParamRowHeight);
            dl->AddRectFilled(a, b, pal(r % 2 == 0 ? kPalScrollTrack : kPalRuler));
            dl->AddRect(a, b, pal(kPalLine));
            const LaneParamInfo info = laneParamInfo(t, lane.param);
            dl->PushClipRect(a, ImVec2(b.x - 22, b.y), true);
            dl->AddText(ImVec2(a.x + 5, a.y + 2), pal(kPalText), info.name.c_str());
            const float shown = lane.points.empty() ? info.def : lane.valueAt(app.playhead, info.def);
            dl->AddText(ImVec2(a.x + 5, a.y + 17), pal(kPalDim), laneValueText(lane.param, shown).c_str());
            dl->PopClipRect();
            ImGui::PushID(int(r));
            ImGui::SetCursorScreenPos(ImVec2(b.x - 20, a.y + 3));
            if (ImGui::SmallButton("x")) {
                removeTrack = t.id;
                removeParam = lane.param;
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove the %s lane and its points", info.name.c_str());
            ImGui::PopID();
        }
        const float footY = bottom - kParamFootHeight;
        ImGui::SetCursorScreenPos(ImVec2(o.x + 16, o.y + footY + 2));
        if (ImGui::SmallButton("+ Lane")) ImGui::OpenPopup("AddLane");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add an automation lane for a parameter of this track");
        if (ImGui::BeginPopup("AddLane")) {
            int offered = 0;
            for (const LaneParamInfo& p : laneParamsOf(t, soundFontTrack(app, t))) {
                if (findLane(t, p.param)) continue;
                ++offered;
                if (ImGui::MenuItem(p.name.c_str())) {
                    addTrack = t.id;
                    addParam = p.param;
                }
            }
            if (offered == 0) ImGui::TextDisabled("Every parameter has a lane");
            ImGui::EndPopup();
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    if (removeTrack) removeParamLane(app, removeTrack, removeParam);
    if (addTrack) addParamLane(app, addTrack, addParam);
}

void paramLaneInput(App& app, const ImVec2& o, const ImVec2& size, bool inLanes) {
    LanePointDrag& d = app.canvas.laneDrag;
    const ImGuiIO& io = ImGui::GetIO();
    const float px = io.MousePos.x - o.x, py = io.MousePos.y - o.y;
    const CanvasView v = canvasView(app);
    (void)size;

    // The lane row under the pointer, with its point under the pointer.
    const Track* track = nullptr;
    const ParamLane* lane = nullptr;
    RowMap map;
    int hit = -1;
    if (inLanes && !app.canvas.expandedTracks.empty()) {
        const RowHit h = v.rowAt(py);
        if (h.track >= 0 && h.track < int(app.project.tracks.size())) {
            const Track& t = app.project.tracks[size_t(h.track)];
            if (h.row >= 0 && h.row < int(t.lanes.size())) {
                track = &t;
                lane = &t.lanes[size_t(h.row)];
                const LaneParamInfo info = laneParamInfo(t, lane->param);
                map = RowMap{h.top, info.lo, info.hi};
                hit = laneHitPoint(*lane, px, py, kPointHitRadius, [&](float t) { return v.timeToX(t); },
                                   [&](float val) { return map.y(val); });
            }
        }
    }

    if (!d.active && lane && ImGui::IsMouseClicked(0) && app.canvas.dragMode == DragMode::None &&
        !app.canvas.scrollbarHeld) {
        d = LanePointDrag{};
        d.active = true;
        d.trackId = track->id;
        d.param = lane->param;
        d.point = hit;
        d.press = ImVec2(px, py);
        if (hit >= 0) {
            d.t = lane->points[size_t(hit)].t;
            d.v = lane->points[size_t(hit)].v;
        } else {
            d.t = pointTime(app, v.xToTime(px));
            d.v = map.v(py);
        }
    }
    if (lane && hit >= 0 && !d.active) ImGui::SetTooltip("%s", laneValueText(lane->param, lane->points[size_t(hit)].v).c_str());
    if (lane && ImGui::IsMouseClicked(2) && hit >= 0) removeParamLanePoint(app, track->id, lane->param, hit);
    if (lane && ImGui::IsMouseClicked(1) && hit >= 0 && !d.active) {
        app.canvas.laneMenu = LaneMenuTarget{track->id, lane->param, hit};
        ImGui::OpenPopup("LanePointMenu");
    }

    if (d.active) {
        const int ti = trackIndexOf(app, d.trackId);
        const Track* t = ti >= 0 ? &app.project.tracks[size_t(ti)] : nullptr;
        const int row = t ? laneIndexOf(*t, d.param) : -1;
        if (row < 0) {
            d = LanePointDrag{};
        } else if (ImGui::IsMouseDown(0)) {
            const LaneParamInfo info = laneParamInfo(*t, d.param);
            const RowMap m{rowTop(v, ti, row), info.lo, info.hi};
            if (!d.moved && std::hypot(px - d.press.x, py - d.press.y) >= kDragThreshold) d.moved = true;
            if (d.moved) {
                d.t = pointTime(app, v.xToTime(px));
                d.v = m.v(py);
            }
        } else {
            const LanePointDrag done = d;
            d = LanePointDrag{};
            if (done.point < 0) addParamLanePoint(app, done.trackId, done.param, done.t, done.v);
            else if (done.moved) moveParamLanePoint(app, done.trackId, done.param, done.point, done.t, done.v);
        }
    }

    if (ImGui::BeginPopup("LanePointMenu")) {
        const LaneMenuTarget m = app.canvas.laneMenu;
        const Track* t = app.project.trackById(m.trackId);
        const ParamLane* l = t ? findLane(*t, m.param) : nullptr;
        if (!l || m.point < 0 || m.point >= int(l->points.size())) {
            ImGui::CloseCurrentPopup();
        } else {
            const int curve = l->points[size_t(m.point)].curve;
            if (ImGui::MenuItem("Linear to next point", nullptr, curve == kCurveLinear))
                setParamLaneCurve(app, m.trackId, m.param, m.point, kCurveLinear);
            if (ImGui::MenuItem("Hold until next point", nullptr, curve == kCurveHold))
                setParamLaneCurve(app, m.trackId, m.param, m.point, kCurveHold);
            ImGui::Separator();
            if (ImGui::MenuItem("Delete point")) removeParamLanePoint(app, m.trackId, m.param, m.point);
        }
        ImGui::EndPopup();
    }
}

}  // namespace qd
