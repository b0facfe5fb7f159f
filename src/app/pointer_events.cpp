#include "app/pointer_events.h"

namespace qd {

void PointerQueue::moved(double px, double py) {
    x = px;
    y = py;
    known = true;
}

void PointerQueue::button(int b, bool down, double liveX, double liveY) {
    if (b < 0 || b >= kButtons) return;
    if (!known) moved(liveX, liveY);
    pending.push_back({x, y, b, down});
}

bool PointerQueue::next(PointerEvent& out) {
    if (pending.empty()) return false;
    out = pending.front();
    pending.pop_front();
    held[out.button] = out.down;
    return true;
}

}  // namespace qd
