#include "model/time_grid.h"

#include <cmath>
#include <cstdio>

namespace qd {

void TimeGrid::follow(float quarterBpm, int tsNum, int tsDen) {
    bpm = quarterBpm * float(tsDen > 0 ? tsDen : 4) / 4.0f;
    beatsPerBar = tsNum > 0 ? tsNum : 4;
}

double TimeGrid::unitLength(int u) const {
    double beat = 60.0 / double(bpm);
    switch (u) {
        case 0: return beat * beatsPerBar;
        case 1: return beat * beatsPerBar * 0.5;
        case 2: return beat;
        case 3: return beat * 0.5;
        case 4: return beat * 0.25;
        default: return beat * 0.125;
    }
}

int TimeGrid::autoUnit(float pxPerSec) const {
    for (int u = 5; u >= 0; --u)
        if (unitLength(u) * pxPerSec >= 20.0) return u;
    return 5;  // even a bar is narrower than 20 px: the finest unit, as the ruler expects
}

float TimeGrid::snap(float t, float pxPerSec) const {
    int u = unit;
    if (u < 0 || u > 5) u = autoUnit(pxPerSec);
    double d = unitLength(u);
    if (!(d > 0)) return t;
    return float(std::round(double(t) / d) * d);  // std::round: halves away from zero
}

void TimeGrid::formatTime(float t, char* buf, size_t size) const {
    double beats = double(t) / (60.0 / double(bpm));
    if (beats < 0) beats = 0;
    int bpb = beatsPerBar;
    long bar = long(std::floor(beats / bpb));
    long ticks = std::lround((beats - double(bar) * bpb) * 480.0);
    std::snprintf(buf, size, "%d.%d.%03d", int(bar + 1), int(ticks / 480 + 1), int(ticks % 480));
}

void TimeGrid::formatClock(float t, char* buf, size_t size) const {
    if (t < 0) t = 0;
    int s = int(t);
    int ms = int((t - float(s)) * 1000.0f);
    std::snprintf(buf, size, "%02d:%02d.%03d", s / 60, s % 60, ms);
}

void formatDuration(char* buf, size_t size, float seconds) {
    if (seconds < 0.01f) {
        std::snprintf(buf, size, "0:00");
        return;
    }
    int s = int(seconds + 0.5f);
    std::snprintf(buf, size, "%d:%02d", s / 60, s % 60);
}

}  // namespace qd
