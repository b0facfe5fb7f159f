// The samples panel (window "SAMPLES"): the pool with its filter, rows that
// preview, insert, copy and start drags onto the arrangement, and each row's menu.
#pragma once

namespace qd {

struct App;

void drawSamplesPanel(App& app);

}  // namespace qd
