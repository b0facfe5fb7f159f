// Audio file import: decodes ".wav", ".wave", ".flac", ".mp3" and ".ogg" files
// into a pool `Sample` of mono float at 44100 Hz with its waveform pyramid.
#pragma once
#include <cstddef>

#include "model/project.h"

namespace qd {

// The one rate of the sample pool and the engine.
inline constexpr unsigned kPoolRate = 44100;

// Decodes `path` into `out` (name, path, rate, data, mips). On failure returns false
// with "Unsupported sample format", "Cannot open/decode '<path>'", "Unsupported
// sample rate N Hz in '<path>' (1 kHz to 768 kHz)" or "No audio data in '<path>'" in
// `err` (cut to errSize); err[0] is cleared on entry. Non-finite values read as 0 and
// levels are limited to +-16.
bool loadAudioFile(const char* path, Sample& out, char* err, size_t errSize);

// Linear resampling of mono `in` at `nativeRate` to 44100 Hz (positions accumulated
// in double precision); floor(n * 44100 / nativeRate) samples.
std::vector<float> resampleToPool(const std::vector<float>& in, unsigned nativeRate);
// The same result, computed in the buffer itself when the rate goes down.
void resampleToPoolInPlace(std::vector<float>& x, unsigned nativeRate);

// Ogg Vorbis to mono frames at the file's own rate, decoded in `parts` stretches side
// by side (1 = one pass; the result is the same). loadAudioFile picks the count itself.
bool decodeOggMono(const char* path, int parts, std::vector<float>& mono, unsigned& rate);

}  // namespace qd
