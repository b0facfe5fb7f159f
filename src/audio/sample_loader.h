// Audio file import: decodes ".wav", ".wave", ".flac", ".mp3" and ".ogg" files
// into a pool `Sample` of float at 44100 Hz with its waveform pyramids: mono files
// mono, files of two channels or more stereo (see sample_loader.cpp for the downmix).
#pragma once
#include <cstddef>

#include "audio/pool_stream.h"
#include "model/project.h"

namespace qd {

// Decodes `path` into `out` (name, path, rate, data, right, mips). On failure returns false
// with "Unsupported sample format", "Cannot open/decode '<path>'", "Unsupported
// sample rate N Hz in '<path>' (1 kHz to 768 kHz)" or "No audio data in '<path>'" in
// `err` (cut to errSize); err[0] is cleared on entry. Non-finite values read as 0 and
// levels are limited to +-16. `mono`: the file's channels are mixed to one, their mean
// (as every file was before samples kept their channels).
bool loadAudioFile(const char* path, Sample& out, char* err, size_t errSize, bool mono = false);

// Ogg Vorbis to mono frames, decoded in `parts` stretches side by side (1 = one pass;
// the result is the same), at the file's own rate or at the pool rate (`toPool`).
// loadAudioFile picks the count itself.
bool decodeOggMono(const char* path, int parts, bool toPool, std::vector<float>& out, unsigned& rate);

}  // namespace qd
