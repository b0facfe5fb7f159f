// Mixdown writers: WAV, FLAC, Ogg Vorbis and MP3 files from a mono float mix,
// plus the cover image reader they share. MP4 lives in mp4_writer.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/mixdown_options.h"

namespace qd {

// A cover image as stored on disk, with the size its decoder reports.
struct Cover {
    bool loaded = false;
    std::vector<uint8_t> bytes;
    std::string mime;  // "image/png" or "image/jpeg"
    int width = 0, height = 0, channels = 0;
};

// Reads and verifies opts.coverPath. An empty path succeeds with loaded false.
bool loadCover(const MixdownOptions& opts, Cover& cover, char* err, size_t errSize);

// Initial state of the dither generator (reset for every file).
inline constexpr uint32_t kDitherSeed = 0x9E3779B9u;
// Scale of one dither value when added to a sample.
inline constexpr float kDitherScale = 3.0f / 65536.0f;
// Triangular noise on (-2, 2); advances `state`.
float tpdfNext(uint32_t& state);

// Writes the mix to `path` in opts.format (0 WAV, 1 FLAC, 2 Ogg, 3 MP3, 4 MP4).
// The file appears under `path` only when complete. False plus a message in `err`.
bool encodeMixdown(const char* path, const float* samples, size_t count, int sampleRate,
                   const MixdownOptions& opts, char* err, size_t errSize);

// The individual writers (same contract as encodeMixdown).
bool encodeWav(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);
bool encodeFlac(const char* path, const float* samples, size_t count, int sampleRate,
                const MixdownOptions& opts, char* err, size_t errSize);
bool encodeOgg(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);
bool encodeMp3(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);

// Appends `v` big-endian.
void putFw4be(std::vector<uint8_t>& out, uint32_t v);
// Standard base64 with "=" padding and no line breaks.
std::string base64Encode(const uint8_t* data, size_t n);
// Body of a FLAC PICTURE block (front cover) for `cover`.
std::vector<uint8_t> flacPictureBody(const Cover& cover);

}  // namespace qd
