// The project file's "lane" lines (version 8): a song lane's points, at most
// kLanePointsPerLine a line so that no line outgrows the reader's line buffer:
//   lane TRACK PARAM t:v t:v:1 ...
// t in song seconds, v in the parameter's units, ":1" after a point that holds
// its value until the next (LaneCurve); without it the line runs straight on.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/project_file.h"

namespace qd {

namespace {

constexpr size_t kLanePointsPerLine = 48;
constexpr float kMaxLaneTime = 86400.0f;  // one day, as the reader's other times

void appendShortestFloat(std::string& out, float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// One number of a point, the whole text of it; false when it is not one.
bool parseFloat(std::string_view s, float& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
    out = float(v);
    return true;
}

// The range the model gives a parameter it knows; effect keys are the effects'
// to check (this layer knows no effect), so their values are only kept finite.
void clampLaneValue(std::string_view param, float& v) {
    if (param == "track.volume" || param == "sf.volume") v = std::clamp(v, 0.0f, 2.0f);
    else if (param == "track.pan") v = std::clamp(v, -1.0f, 1.0f);
    else if (param.starts_with("synth.")) v = std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void appendLaneLines(std::string& out, const Track& t) {
    for (const ParamLane& lane : t.lanes) {
        if (!validFxKey(lane.param)) continue;
        for (size_t i = 0; i < lane.points.size(); ++i) {
            if (i % kLanePointsPerLine == 0) {
                if (i) out += '\n';
                out += "lane " + std::to_string(t.id) + ' ' + lane.param;
            }
            const LanePoint& p = lane.points[i];
            out += ' ';
            appendShortestFloat(out, p.t);
            out += ':';
            appendShortestFloat(out, p.v);
            if (p.curve == kCurveHold) out += ":1";
        }
        if (!lane.points.empty()) out += '\n';
    }
}

void readLaneLine(Project& p, const std::vector<std::string>& fields, size_t count) {
    if (count < 3) return;
    int trackId = 0;
    const std::string& idText = fields[0];
    if (std::from_chars(idText.data(), idText.data() + idText.size(), trackId).ec != std::errc()) return;
    Track* t = p.trackById(trackId);
    const std::string& param = fields[1];
    if (!t || !validFxKey(param)) return;
    std::vector<LanePoint> points;
    for (size_t k = 2; k < count; ++k) {
        std::string_view s = fields[k];
        const size_t a = s.find(':');
        if (a == std::string_view::npos) continue;
        const size_t b = s.find(':', a + 1);
        LanePoint pt;
        if (!parseFloat(s.substr(0, a), pt.t) ||
            !parseFloat(s.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1), pt.v))
            continue;
        pt.t = std::clamp(pt.t, 0.0f, kMaxLaneTime);
        clampLaneValue(param, pt.v);
        // A curve this build does not know runs straight on.
        pt.curve = b != std::string_view::npos && s.substr(b + 1) == "1" ? kCurveHold : kCurveLinear;
        points.push_back(pt);
    }
    if (points.empty()) return;
    auto it = std::find_if(t->lanes.begin(), t->lanes.end(), [&](const ParamLane& l) { return l.param == param; });
    if (it == t->lanes.end()) {
        t->lanes.push_back(ParamLane{param, {}});
        it = t->lanes.end() - 1;
    }
    it->points.insert(it->points.end(), points.begin(), points.end());
}

void sortLaneLines(Project& p) {
    for (Track& t : p.tracks)
        for (ParamLane& lane : t.lanes)
            std::stable_sort(lane.points.begin(), lane.points.end(),
                             [](const LanePoint& a, const LanePoint& b) { return a.t < b.t; });
}

}  // namespace qd
