// SoundFont 2 bank: reads the 16-bit sample pool and flattens presets,
// instruments and samples into key/velocity regions; reads and renders notes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

// The generators that shape a region's sound, each the instrument's value (its
// global zone's, else the format's default) plus the preset's offset, clamped
// to the format's ranges. Times in timecents, levels in centibels, pitch in cents.
struct SfShape {
    int volDelay = -12000, volAttack = -12000, volHold = -12000, volDecay = -12000, volRelease = -12000;
    int volSustain = 0;  // attenuation of the sustain level, 0..1440 cB
    int keyToVolHold = 0, keyToVolDecay = 0;  // timecents per key below 60 (-1200..1200)
    int modDelay = -12000, modAttack = -12000, modHold = -12000, modDecay = -12000, modRelease = -12000;
    int modSustain = 0;  // 0..1000: tenths of a percent below the peak
    int keyToModHold = 0, keyToModDecay = 0;
    int modEnvToPitch = 0, modEnvToFilterFc = 0;  // cents at the envelope's peak
    // Two triangle LFOs from 0 after their delay (timecents), frequency in absolute
    // cents (8.176 Hz * 2^(c/1200)); depths at a full excursion: cents, and cB of volume.
    int modLfoDelay = -12000, modLfoFreq = 0, vibLfoDelay = -12000, vibLfoFreq = 0;
    int modLfoToPitch = 0, modLfoToFilterFc = 0, modLfoToVolume = 0, vibLfoToPitch = 0;
    int filterFc = 13500;                         // absolute cents (8.176 Hz * 2^(c/1200)), 1500..13500
    int filterQ = 0;                              // resonance, 0..960 cB
    int attenuation = 0;                          // 0..1440 cB
    int pan = 0;                                  // -500 (left) .. 500 (right), tenths of a percent
    int exclusiveClass = 0;                       // 0: none; a note cuts the sounding ones of its class
    int sampleModes = 0;  // 0 no loop, 1 loop, 3 loop while the key is held, then to the end
};

struct SfRegion {
    std::string name;  // preset name + " / " + sample name
    int presetIndex = 0;
    int bank = 0;
    int presetNumber = 0;
    int keyLo = 0, keyHi = 127;
    int velLo = 1, velHi = 127;
    float rootKey = 60;
    float sampleRate = 44100;
    uint32_t start = 0, end = 0;          // end exclusive
    uint32_t loopStart = 0, loopEnd = 0;  // both 0 without a loop
    int loopMode = 0;                     // 0 none, 1 loop, 3 back-and-forth
    // Tuning: `tune` semitones added to the pitch (coarse and fine tune, the
    // sample's pitch correction); `scaleTuning` cents per key away from the root.
    float tune = 0;
    float scaleTuning = 100;
    SfShape shape;
};

// A preset as the bank lists it; its index in SoundFont::presets is the
// region's presetIndex and the program a track stores.
struct SfPreset {
    std::string name;
    int bank = 0;
    int number = 0;
};

struct SoundFont {
    std::string name;  // file name without folder and extension, or the name a project gives it
    std::string path;  // the file it was read from (absolute); empty when parsed from memory
    std::vector<float> samples;
    std::vector<SfRegion> regions;
    std::vector<SfPreset> presets;  // in the file's order
    int presetCount = 0;
    int skipped = 0;  // zones whose sample kind is not decoded
};

// Reads a whole file and parses it; on success sets `name`.
bool sf2Load(const std::string& path, SoundFont& sf, char* msg, size_t msgSize);
// Parses a SoundFont held in memory. Never reads outside [data, data + size).
bool sf2LoadMemory(const uint8_t* data, size_t size, SoundFont& sf, char* msg, size_t msgSize);

// "000:000 Acoustic Grand Piano": bank and number, three digits each, and the name.
std::string sf2PresetLabel(const SfPreset& p);
// Preset indices ordered by bank, then number (the file's order among equals).
std::vector<int> sf2PresetsInOrder(const SoundFont& sf);

// Region for a note: preset -1 matches any preset; null when none matches.
const SfRegion* sf2PickRegion(const SoundFont& sf, int preset, int key, int velocity);

// Advances `pos` by step*dir (looping as the mode says) and reads one linearly
// interpolated value. False when the sample has ended. Allocation-free.
bool sf2ReadFrameSpec(const float* pool, size_t poolSize, uint32_t start, uint32_t end, uint32_t loopStart,
                      uint32_t loopEnd, int loopMode, double& pos, int& dir, double step, float& out);
bool sf2ReadFrame(const std::vector<float>& pool, const SfRegion& r, double& pos, int& dir, double step, float& out);

// Playback step of a region for a key at an output rate (single precision),
// with the region's tuning applied.
float sf2Step(const SfRegion& r, int key, int sampleRate);

// Renders one note (floor(duration*rate) values, zero after the sample ends)
// with the 6 ms fade-in and 50 ms fade-out, gain 0.6*velocity; only the first
// `maxFrames` of them (the same values) when the note lasts longer than that.
void sf2RenderNote(const SoundFont& sf, const SfRegion& r, int key, float velocity, float duration, int sampleRate,
                   std::vector<float>& out, size_t maxFrames = SIZE_MAX);

}  // namespace qd
