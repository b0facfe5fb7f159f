#include "doc/clip_tuning.h"

#include <algorithm>
#include <cmath>

namespace qd {

float gainToDb(float gain) {
    if (!(gain > 0)) return kClipGainMinDb;
    return std::max(kClipGainMinDb, 20.0f * std::log10(gain));
}

float dbToGain(float db) { return std::pow(10.0f, std::clamp(db, kClipGainMinDb, kClipGainMaxDb) / 20.0f); }

float clipSemitones(const Clip& c) { return c.rate > 0 ? 12.0f * std::log2(c.rate) : 0.0f; }

PitchParts pitchParts(float semitones) {
    const long cents = std::lround(double(semitones) * 100.0);
    PitchParts p;
    p.semitones = int(std::lround(double(cents) / 100.0));
    p.cents = int(cents - long(p.semitones) * 100);
    return p;
}

}  // namespace qd
