// The automation rows of the arrangement: under each expanded track one row per
// parameter lane (its points and the curve between them) and a foot row whose
// "+" adds a lane. The canvas draws them after the clips, their headers after
// the track headers, and runs their input before its own lane gestures.
#pragma once
#include <imgui.h>

namespace qd {

struct App;

void drawParamLanes(App& app, ImDrawList* dl, const ImVec2& origin, const ImVec2& size);
void drawParamLaneHeaders(App& app, const ImVec2& origin, const ImVec2& size);
// Click adds a point, drag moves one, right-click opens a point's menu (curve,
// delete), middle-click deletes a point. `inLanes`: the pointer is over the
// lanes area of the hovered canvas.
void paramLaneInput(App& app, const ImVec2& origin, const ImVec2& size, bool inLanes);

}  // namespace qd
