#include "doc/clip_stretch.h"

#include <algorithm>
#include <cmath>

#include "model/project_file.h"

namespace qd {

namespace {

double sourceSeconds(const Clip& c) { return std::fabs(double(c.srcEnd) - double(c.srcStart)); }

}  // namespace

float stretchForLength(const Clip& c, double seconds) {
    const double src = sourceSeconds(c);
    if (!(src > 0) || !(seconds > 0)) return c.stretch;
    return float(std::clamp(seconds * double(c.rate) / src, double(kMinStretch), double(kMaxStretch)));
}

void setClipStretch(Clip& c, float ratio) {
    c.stretch = std::clamp(ratio, kMinStretch, kMaxStretch);
    if (c.rate > 0) c.length = float(sourceSeconds(c) * double(c.stretch) / double(c.rate));
    c.fadeIn = std::min(c.fadeIn, c.length);
    c.fadeOut = std::min(c.fadeOut, c.length);
}

void fitClipToBars(const Project& p, Clip& c, int bars) {
    setClipStretch(c, stretchForLength(c, double(std::max(1, bars)) * double(p.barSec())));
}

int nearestBars(const Project& p, const Clip& c) {
    return std::max(1, int(std::lround(double(c.length) / double(p.barSec()))));
}

void setFollowTempo(const Project& p, Clip& c, bool on) {
    c.followTempo = on;
    const Sample* s = p.sampleById(c.sampleId);
    if (!on || !s || !(s->bpm > 0) || !(p.bpm > 0)) return;
    // At the sample's tempo times its speed the clip plays at the song's tempo.
    setClipStretch(c, float(double(s->bpm) * double(c.rate) / double(p.bpm)));
}

void retimeFollowingClips(Project& p, float oldBpm) {
    if (!(oldBpm > 0) || !(p.bpm > 0)) return;
    const double ratio = double(oldBpm) / double(p.bpm);
    for (Clip& c : p.clips) {
        if (!c.followTempo) continue;
        c.start = float(double(c.start) * ratio);
        c.fadeIn = float(double(c.fadeIn) * ratio);
        c.fadeOut = float(double(c.fadeOut) * ratio);
        setClipStretch(c, float(double(c.stretch) * ratio));
    }
}

float guessLoopTempo(double seconds, double beatsPerBar) {
    if (!(seconds > 0) || !(beatsPerBar > 0)) return 0;
    // [0]: of 1, 2, 4, 8... bars (what loops are cut to), [1]: of any number of bars.
    double best[2] = {0, 0};
    for (int bars = 1; bars <= 256; ++bars) {
        const double bpm = double(bars) * beatsPerBar * 60.0 / seconds;
        if (bpm > 180.05) break;
        const double whole = std::round(bpm);
        if (whole < 70 || whole > 180 || std::fabs(bpm - whole) > 0.05) continue;
        for (int k = (bars & (bars - 1)) == 0 ? 0 : 1; k < 2; ++k)
            if (best[k] == 0 || std::fabs(std::log(whole / 120.0)) < std::fabs(std::log(best[k] / 120.0))) best[k] = whole;
    }
    return float(best[0] > 0 ? best[0] : best[1]);
}

}  // namespace qd
