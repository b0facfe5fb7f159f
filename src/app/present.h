// Putting frames on screen: under a software rasterizer that can copy part of
// the back buffer to the window, only the regions that changed are redrawn and
// copied; elsewhere every frame is drawn whole and swapped. Held by App as
// `present`; the functions are App's (present.cpp).
#pragma once
#include <vector>

#include "app/damage.h"

namespace qd {

struct App;

struct PresentState {
    DamageGrid damage;
    std::vector<DamageRect> rects;
    void* copySubBuffer = nullptr;  // glXCopySubBufferMESA when partial redraws are on
    bool redrawWhole = false;       // an expose: the next frame is drawn and copied whole
    int framesPresented = 0, regionsRedrawn = 0;  // counters for tests and the debug overlay
};

void setupPresent(App& app);
void presentFrame(App& app);

}  // namespace qd
