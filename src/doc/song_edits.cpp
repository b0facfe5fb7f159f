#include "doc/song_edits.h"

#include <algorithm>

namespace qd {

bool validTimeSignature(int num, int den) {
    const bool powerOfTwo = den > 0 && (den & (den - 1)) == 0;
    return num >= 1 && num <= kTimeSigNumMax && powerOfTwo && den <= 32;
}

bool changeTimeSignature(Project& p, int num, int den) {
    if (!validTimeSignature(num, den) || (num == p.tsNum && den == p.tsDen)) return false;
    const float oldBar = p.barSec();
    p.tsNum = num;
    p.tsDen = den;
    const float newBar = p.barSec();
    for (MidiPatternClip& m : p.midiClips) {
        if (m.lengthBars <= 0) m.lengthBars = std::max(m.length, 0.05f) / oldBar;
        m.length = std::max(m.lengthBars * newBar, 0.05f);
    }
    return true;
}

}  // namespace qd
