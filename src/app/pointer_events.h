// Mouse buttons in the order they happened, each with the pointer position it
// happened at. The GUI reads the pointer once per frame; when a frame comes
// late (a busy machine, a loop that was waiting), a press read at frame time
// lands where the pointer has moved to since, and a press and its release in
// one frame look like a drag. The window's callbacks fill this queue; each
// frame hands the GUI the oldest waiting button change at its own position.
#pragma once

#include <deque>

namespace qd {

struct PointerEvent {
    double x = 0, y = 0;  // window coordinates where the button changed
    int button = 0;       // 0 left, 1 right, 2 middle, up to 4
    bool down = false;
};

struct PointerQueue {
    static constexpr int kButtons = 5;
    double x = 0, y = 0;  // last pointer position, in the order events came
    bool known = false;   // a motion event has been seen
    std::deque<PointerEvent> pending;
    bool held[kButtons] = {};  // button states as handed to the GUI

    void moved(double px, double py);
    // A button changed; (liveX, liveY) is the position when no motion was seen yet.
    void button(int b, bool down, double liveX, double liveY);
    // The oldest waiting change, applied to `held`; false when none waits.
    bool next(PointerEvent& out);
    bool waiting() const { return !pending.empty(); }
};

}  // namespace qd
