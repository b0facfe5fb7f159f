// Clip gain and pitch as the controls show them: gain in dB, pitch in
// semitones and cents. Pure conversions; the commands store gain and rate.
#pragma once
#include "model/project.h"

namespace qd {

inline constexpr float kClipGainMinDb = -48.0f;  // the control's floor
inline constexpr float kClipGainMaxDb = 12.0f;   // a gain of about 4, the most a clip takes

float gainToDb(float gain);  // kClipGainMinDb and below for silence
float dbToGain(float db);

// The clip's pitch in semitones: 12 log2 of the speed it plays its source at.
float clipSemitones(const Clip& c);

// A pitch split for the two controls: whole semitones and cents in -50..50.
struct PitchParts {
    int semitones = 0;
    int cents = 0;
};
PitchParts pitchParts(float semitones);
inline float pitchSemitones(PitchParts p) { return float(p.semitones) + float(p.cents) / 100.0f; }

}  // namespace qd
