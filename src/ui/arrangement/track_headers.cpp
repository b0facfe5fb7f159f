// The track header column of the arrangement.
#include "ui/arrangement/track_headers.h"

#include "app/app.h"

namespace qd {

void drawTrackHeaders(App&, const ImVec2&, float, float, float) {}
void resetTrackHeaders() {}

}  // namespace qd
