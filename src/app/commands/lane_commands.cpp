#include "app/commands/lane_commands.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "doc/lane_edits.h"

namespace qd {

namespace {

float clampedValue(const Track& t, const std::string& param, float v) {
    const LaneParamInfo info = laneParamInfo(t, param);
    return std::isfinite(v) ? std::clamp(v, info.lo, info.hi) : info.def;
}

float clampedTime(float t) { return std::isfinite(t) ? std::max(0.0f, t) : 0.0f; }

}  // namespace

bool addParamLane(App& app, int trackId, const std::string& param) {
    const Track* t = app.project.trackById(trackId);
    if (!t || param.empty() || findLane(*t, param)) return false;
    app.doChange("Add automation lane", [&] { addLane(*app.project.trackById(trackId), param); });
    return true;
}

bool removeParamLane(App& app, int trackId, const std::string& param) {
    const Track* t = app.project.trackById(trackId);
    if (!t || !findLane(*t, param)) return false;
    app.doChange("Remove automation lane", [&] { removeLane(*app.project.trackById(trackId), param); });
    return true;
}

bool addParamLanePoint(App& app, int trackId, const std::string& param, float t, float v, int curve) {
    const Track* tr = app.project.trackById(trackId);
    if (!tr || !findLane(*tr, param)) return false;
    const LanePoint p{clampedTime(t), clampedValue(*tr, param, v), curve == kCurveHold ? kCurveHold : kCurveLinear};
    app.doChange("Add automation point", [&] { addLanePoint(*findLane(*app.project.trackById(trackId), param), p); });
    return true;
}

bool moveParamLanePoint(App& app, int trackId, const std::string& param, int i, float t, float v) {
    const Track* tr = app.project.trackById(trackId);
    const ParamLane* lane = tr ? findLane(*tr, param) : nullptr;
    if (!lane || i < 0 || i >= int(lane->points.size())) return false;
    const float nt = clampedTime(t), nv = clampedValue(*tr, param, v);
    const LanePoint& old = lane->points[size_t(i)];
    if (old.t == nt && old.v == nv) return false;
    app.doChange("Move automation point",
                 [&] { moveLanePoint(*findLane(*app.project.trackById(trackId), param), i, nt, nv); });
    return true;
}

bool removeParamLanePoint(App& app, int trackId, const std::string& param, int i) {
    const Track* tr = app.project.trackById(trackId);
    const ParamLane* lane = tr ? findLane(*tr, param) : nullptr;
    if (!lane || i < 0 || i >= int(lane->points.size())) return false;
    app.doChange("Delete automation point",
                 [&] { removeLanePoint(*findLane(*app.project.trackById(trackId), param), i); });
    return true;
}

bool setParamLaneCurve(App& app, int trackId, const std::string& param, int i, int curve) {
    const Track* tr = app.project.trackById(trackId);
    const ParamLane* lane = tr ? findLane(*tr, param) : nullptr;
    if (!lane || i < 0 || i >= int(lane->points.size()) || (curve != kCurveLinear && curve != kCurveHold) ||
        lane->points[size_t(i)].curve == curve)
        return false;
    app.doChange("Set automation curve",
                 [&] { setLanePointCurve(*findLane(*app.project.trackById(trackId), param), i, curve); });
    return true;
}

void toggleTrackLanes(App& app, int trackId) {
    std::vector<int>& ids = app.canvas.expandedTracks;
    auto it = std::find(ids.begin(), ids.end(), trackId);
    if (it != ids.end()) ids.erase(it);
    else if (app.project.trackById(trackId)) ids.push_back(trackId);
}

}  // namespace qd
