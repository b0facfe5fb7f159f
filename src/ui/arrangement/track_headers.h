// The header column at the left of the arrangement: one header per track,
// beside its lane. The canvas calls drawTrackHeaders every frame after the
// clips, with its origin, x = 0, top = the ruler height and its own height.
#pragma once
#include <imgui.h>

namespace qd {

struct App;

void drawTrackHeaders(App& app, const ImVec2& origin, float x, float top, float height);

}  // namespace qd
