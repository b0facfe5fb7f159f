// Musical divisions of the timeline: snapping and bar.beat.tick / clock text.
#pragma once
#include <cstddef>

namespace qd {

struct TimeGrid {
    float bpm = 120;
    int beatsPerBar = 4;
    int unit = -1;  // -1 (or above 5) automatic, 0 bar, 1 half bar, 2 beat, 3 eighth, 4 sixteenth, 5 thirty-second

    // Takes the project's tempo (quarter notes a minute) and time signature: a
    // beat of the grid is the signature's unit, so 120 in 6/8 counts eighths at
    // 240 and a bar lasts what the project's bar does (barSeconds).
    void follow(float quarterBpm, int tsNum, int tsDen);
    // Length of division `u` (0..5) in seconds.
    double unitLength(int u) const;
    int autoUnit(float pxPerSec) const;
    float snap(float t, float pxPerSec) const;
    void formatTime(float t, char* buf, size_t size) const;
    void formatClock(float t, char* buf, size_t size) const;
};

void formatDuration(char* buf, size_t size, float seconds);

}  // namespace qd
