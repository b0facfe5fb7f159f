// WAV files written byte by byte for tests, and sine tones to fill them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"

namespace qdtest {

struct WavSpec {
    uint32_t rate = 44100;
    uint16_t channels = 1;
    uint16_t bits = 16;        // 16, 24 or 32
    bool isFloat = false;      // 32-bit IEEE float samples
    bool extensible = false;   // WAVE_FORMAT_EXTENSIBLE header
};

// The bytes of a WAV file holding `interleaved` (values in -1..1).
std::vector<uint8_t> wavBytes(const WavSpec& layout, const std::vector<float>& interleaved);
bool writeWav(const std::string& path, const WavSpec& layout, const std::vector<float>& interleaved);

// `frames` frames of a sine at `hz` for a file at `rate`, the same on every channel.
std::vector<float> sineFrames(double hz, uint32_t rate, size_t frames, int channels, float amp = 0.5f);
// A mono 16-bit WAV at `rate` holding `seconds` of a sine at `hz`.
bool writeToneWav(const std::string& path, double hz, double seconds, uint32_t rate = 44100, float amp = 0.5f);
// Rising zero crossings over the whole buffer.
int crossings(const std::vector<float>& x);

}  // namespace qdtest
