// Song automation lanes of a track: which parameters a track offers, their
// names, ranges and value text, and the pure edits of lanes and their points.
#pragma once
#include <string>
#include <vector>

#include "model/project.h"

namespace qd {

// A parameter a lane can automate.
struct LaneParamInfo {
    std::string param;  // ParamLane::param: "track.volume", "reverb.mix" ...
    std::string name;   // shown: "Volume", "Reverb Mix"
    float lo = 0, hi = 1;
    float def = 0;      // the track's stored value (where no lane point says otherwise)
};

// The parameters of `t`: Volume, Pan, each parameter of each effect of its
// chain, the synthesizer knobs for a built-in synth MIDI track, the SoundFont
// volume for a track that plays a SoundFont (`soundFont`).
std::vector<LaneParamInfo> laneParamsOf(const Track& t, bool soundFont);
// Any parameter by name, with `t`'s stored value as def; an unknown name gets
// its own text as name and a 0..1 range.
LaneParamInfo laneParamInfo(const Track& t, const std::string& param);
// The value as the parameter's control shows it: "-6.0 dB", "L 40", "Mix 0.50".
std::string laneValueText(const std::string& param, float v);

const ParamLane* findLane(const Track& t, const std::string& param);
ParamLane* findLane(Track& t, const std::string& param);
// Adds an empty lane for `param`; false if the track has one.
bool addLane(Track& t, const std::string& param);
bool removeLane(Track& t, const std::string& param);

// Inserts p in time order (after points at the same time); returns its index.
int addLanePoint(ParamLane& lane, LanePoint p);
// Moves point i to (t, v), keeping the order; returns its new index (-1: no such point).
int moveLanePoint(ParamLane& lane, int i, float t, float v);
bool removeLanePoint(ParamLane& lane, int i);
bool setLanePointCurve(ParamLane& lane, int i, int curve);
// The point within `radius` px of (x, y), nearest first, or -1; toX / toY map a point to px.
template <class ToX, class ToY>
int laneHitPoint(const ParamLane& lane, float x, float y, float radius, ToX toX, ToY toY) {
    int best = -1;
    float bestD = radius * radius;
    for (size_t i = 0; i < lane.points.size(); ++i) {
        const float dx = toX(lane.points[i].t) - x, dy = toY(lane.points[i].v) - y;
        if (dx * dx + dy * dy <= bestD) {
            bestD = dx * dx + dy * dy;
            best = int(i);
        }
    }
    return best;
}

}  // namespace qd
