// Song automation lanes: each command is one labelled undo step; one that
// would change nothing records none.
#pragma once
#include <string>

namespace qd {

struct App;

bool addParamLane(App& app, int trackId, const std::string& param);     // "Add automation lane"
bool removeParamLane(App& app, int trackId, const std::string& param);  // "Remove automation lane"
// "Add automation point": t in song seconds (>= 0), v clamped to the parameter's range.
bool addParamLanePoint(App& app, int trackId, const std::string& param, float t, float v, int curve = 0);
// "Move automation point": point i to (t, v).
bool moveParamLanePoint(App& app, int trackId, const std::string& param, int i, float t, float v);
bool removeParamLanePoint(App& app, int trackId, const std::string& param, int i);  // "Delete automation point"
// "Set automation curve": kCurveLinear or kCurveHold from point i to the next.
bool setParamLaneCurve(App& app, int trackId, const std::string& param, int i, int curve);
// Shows or hides a track's automation rows (view state, no undo step).
void toggleTrackLanes(App& app, int trackId);

}  // namespace qd
