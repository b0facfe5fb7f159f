// Telling from the times of the device's callbacks when it ran dry: a callback
// that comes more than a buffer and a half (and 2 ms) after the one before
// means the device had nothing to play in between. The first callbacks of a
// device that has just started come as it fills its buffers, at uneven times:
// they are not counted.
#pragma once
#include <cstdint>

namespace qd {

struct XrunWatch {
    static constexpr int kWarmUp = 8;  // callbacks whose gaps say nothing yet
    int64_t lastNs = 0;
    int seen = 0;
    // The dummy and disk drivers keep no hardware's time: nothing of theirs runs dry.
    bool realDevice = true;

    void restart() {
        lastNs = 0;
        seen = 0;
    }
    // A callback at `nowNs` asking for a buffer of `bufferNs`: true when the device ran dry before it.
    bool late(int64_t nowNs, int64_t bufferNs) {
        const bool counted = realDevice && seen >= kWarmUp && nowNs - lastNs > bufferNs * 3 / 2 + 2000000;
        if (seen < kWarmUp) ++seen;
        lastNs = nowNs;
        return counted;
    }
};

}  // namespace qd
