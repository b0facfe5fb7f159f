// What the transport bar remembers between frames: the tempo field's edit, the
// level meter and the widths its groups of controls took. Held by App as `transportBar`.
#pragma once
#include <cstdint>

namespace qd {

// Level meter of the transport bar: `lvl` falls with a 0.2 s half-life and
// jumps to each new peak; `hold` follows the level and sinks 0.45 per second.
struct LevelMeter {
    float lvl = 0;
    float hold = 0;
};
void updateLevelMeter(LevelMeter& m, float peak, float dt);

inline constexpr int kTransportGroupCount = 6;

struct TransportBarState {
    int bpmEdit = 120;       // the tempo field's value
    bool bpmActive = false;  // an edit of the field is under way
    float bpmBefore = 120;   // the tempo when the edit began
    LevelMeter meter;       // the left channel
    LevelMeter meterRight;  // the right channel
    float groupWidth[kTransportGroupCount] = {};  // as drawn last frame
    uint32_t xrunsShown = 0;  // the underrun count the bar shows
};

}  // namespace qd
