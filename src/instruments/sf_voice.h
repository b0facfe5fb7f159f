// One SoundFont note: every region of the preset that matches its key and
// velocity sounds as a layer, shaped by the bank's generators (volume and
// modulation envelopes, attenuation, velocity, low-pass filter, pitch, sample
// loop modes). The live mixer and the offline render both play notes through it.
//
// The engine mixes one channel: each layer's pan is computed (panLeft and
// panRight, equal power) and the mono mix takes the average of the two channels
// (scaled so that a centred layer keeps its level): a layer panned hard to one
// side sounds 3 dB below a centred one, as in a stereo render mixed down.
// The two LFOs move pitch, filter and volume at the control rate. Reverb and
// chorus sends and modulators other than the default velocity-to-attenuation are
// not applied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instruments/soundfont.h"

namespace qd {

inline constexpr int kSfMaxLayers = 8;

// An envelope's place: stage (0 delay, 1 attack, 2 hold, 3 decay, 4 sustain,
// 5 release, 6 finished), frames left in timed stages, and its level.
struct SfEnvelope {
    int stage = 0;
    int64_t left = 0;
    float level = 0;  // volume: amplitude 0..1; modulation: 0..1
    float step = 0;   // per frame: added in attack, multiplied (volume) or added (modulation) in decay and release
    float stepRun = 1;  // volume decay and release: step to the power of a control block's frames
    int64_t delay = 0, attack = 0, hold = 0, decay = 0, release = 0;  // frames
    float sustain = 0;  // the sustain level, in the envelope's own units
    float floor = 0;    // volume: the release ends below this level (96 dB under full scale)
};

struct SfLayer {
    const SfRegion* region = nullptr;
    double pos = 0;       // in the sample pool
    double baseStep = 1;  // pool frames per output frame without the modulation envelope
    double step = 1;
    bool looping = false;
    float gain = 1;                     // attenuation and velocity, linear
    float lfoGain = 1;                  // the modulation LFO's volume, linear (updated every control block)
    float panLeft = 0.7071f, panRight = 0.7071f;
    float mono = 1;  // the layer's weight in the mono mix: (panLeft + panRight) / 2, 1 when centred
    SfEnvelope vol, mod;
    int64_t modPending = 0;  // frames the modulation envelope has still to advance (at the next control update)
    float controlLevel = -1;  // the modulation envelope's level that pitch and filter were last set for
    // Low-pass biquad: coefficients refreshed every control block (when its cutoff moved), its memory.
    bool filtered = false;
    double filterCents = -1;  // the cutoff the coefficients are for
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    bool done = false;
};

struct SfVoice {
    SfLayer layers[kSfMaxLayers];
    int count = 0;
    const float* pool = nullptr;
    size_t poolSize = 0;
    int key = 60;
    int sampleRate = 44100;
    int64_t frame = 0;       // frames rendered
    int64_t offAt = -1;      // the note-off's frame; -1 while held
    bool released = false;
    int controlLeft = 0;     // frames until the next control update
};

// Starts the note: key 0..127, velocity 1..127, at `sampleRate`. No layer when
// nothing in the preset matches (the voice is finished at once).
void sfVoiceStart(SfVoice& v, const SoundFont& bank, int preset, int key, int velocity, int sampleRate);
// The key goes up when the voice has rendered `frame` frames (now, if it already has).
void sfVoiceNoteOff(SfVoice& v, int64_t frame);
// Exclusive class: a newer note of the same class silences this one at once
// (a release of a few milliseconds, so that it does not click).
void sfVoiceCut(SfVoice& v);
// The exclusive class of the voice's layers (the first that has one), 0 when none.
int sfVoiceExclusiveClass(const SfVoice& v);
// Adds up to `frames` frames times `gain` into out; returns the frames it sounded
// in (fewer when it finished). Never allocates.
int sfVoiceRender(SfVoice& v, float* out, int frames, float gain);
bool sfVoiceFinished(const SfVoice& v);
// The layer's low-pass filter over `frames` values of y, in place, with its coefficients and memory.
void sfLayerLowPass(SfLayer& l, float* y, int frames);

// The exclusive class of a note (of its first matching region that has one), 0 when none.
int sfNoteExclusiveClass(const SoundFont& bank, int preset, int key, int velocity);

// The level every SoundFont note is played at, before its own attenuation.
inline constexpr float kSfNoteGain = 0.6f;

// A whole note for the offline render: velocity 0..1 (times 127), `gain` linear,
// note-off after `duration` seconds, cut at frame `cutAt` (-1: never), into `out`
// (resized) for at most `maxFrames` frames and until its release has ended.
void sfRenderNote(const SoundFont& bank, int preset, int key, float velocity, float gain, float duration,
                  int sampleRate, std::vector<float>& out, size_t maxFrames, int64_t cutAt = -1);

}  // namespace qd
