// Layout arithmetic of the dock nodes.
#include "view/dock_layout.h"

#include <algorithm>
#include <cmath>

namespace qd {

const char* const kPanelNames[kDockWindowCount] = {
    "SAMPLES", "PATTERNS", "TRACK INSPECTOR", "FX RACK", "PIANO ROLL", "TOPBAR", "ARRANGEMENT", "BOTTOM",
};

// Size of a part cut from `total` by `ratio`, on whole pixels (the epsilon keeps
// 1000 x 0.16 at 160 despite float rounding).
static float cut(float total, double ratio) { return float(std::floor(double(total) * ratio + 1e-4)); }

float dockTopRatio(float h) { return h > 240 ? std::max(0.02f, 30.0f / h) : 0.125f; }

DockRects computeDockRects(float x, float y, float w, float h, float leftW, float rightW, float spareRatio) {
    x = std::floor(x);
    y = std::floor(y);
    w = std::max(0.0f, std::floor(w));
    h = std::max(0.0f, std::floor(h));
    DockRects r;
    float lw = leftW > 0 ? std::floor(leftW) : cut(w, 0.16);
    lw = std::min(lw, w);
    float restW = w - lw;
    float rw = rightW > 0 ? std::floor(rightW) : cut(restW, 0.27);
    rw = std::min(rw, restW);
    float midW = restW - rw;
    float midX = x + lw;
    r.slot[kSlotLeft] = {x, y, lw, h};
    r.slot[kSlotRight] = {midX + midW, y, rw, h};

    float spareH = cut(h, spareRatio);
    float upper = h - spareH;
    float barH = std::clamp(cut(upper, 0.14), std::min(kBottomBarMinH, std::floor(upper / 3)), kBottomBarMaxH);
    float mid = upper - barH;
    float topH = cut(mid, dockTopRatio(mid));
    r.slot[kSlotTop] = {midX, y, midW, topH};
    r.slot[kSlotCenter] = {midX, y + topH, midW, mid - topH};
    r.slot[kSlotBottomBar] = {midX, y + mid, midW, barH};
    r.slot[kSlotBottomSpare] = {midX, y + upper, midW, spareH};
    return r;
}

}  // namespace qd
