// Mixdown writers: WAV, FLAC, Ogg Vorbis and MP3 files from a float mix (stereo,
// or mono: the mean of the two channels, as MixdownOptions::channels asks),
// plus the cover image reader they share. MP4 lives in mp4_writer.h.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/mixdown_options.h"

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
// Triangular noise on (-2, 2); advances `state`.
float tpdfNext(uint32_t& state);
// `x` (within +-1) in steps of 1/full with TPDF dither: triangular noise of one
// step's peak (two uniform half-steps) added before rounding to the nearest step, so
// that the error is flat noise of half a step RMS (-96 dB at 16 bits, -144 dB at 24)
// whatever the signal. Not clamped.
inline int ditheredStep(float x, float full, uint32_t& state) {
    return (int)std::lrint(double(x) * double(full) + 0.5 * double(tpdfNext(state)));
}

// A mixdown file being written block by block. The mix may arrive cut into any
// blocks: each writer regroups it into its own fixed block size before handing it
// to its library, so the bytes are the same as for the mix in one piece.
struct MixWriter {
    size_t blockSize = 4096;     // frames per call of encodeBlock (the last may be shorter)
    int channels = 1;            // values per frame the file holds: 2 left and right, 1 their mean
    std::vector<float> pending;  // frames waiting for a full block (interleaved)
    std::vector<float> staging;  // the frames of one write, interleaved
    size_t framesWritten = 0;    // frames handed to encodeBlock so far

    virtual ~MixWriter() = default;
    // Encodes one block of n frames of `channels` interleaved values; false plus a
    // message in err stops the file.
    virtual bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) = 0;
    // Ends the stream, patches what depends on the length and renames the file into place.
    virtual bool close(char* err, size_t errSize) = 0;
};

// Opens the writer for opts.format (0 WAV, 1 FLAC, 2 Ogg, 3 MP3, 4 MP4) for a mix of
// `totalFrames` frames. Null plus a message in err when the file cannot be started
// (unknown format, unreadable cover, a mix too long for the format...).
std::unique_ptr<MixWriter> openMixWriter(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize);
// Hands the next `n` frames to the writer: the left and right channels (right null:
// a mono mix, the same in both).
bool mixWriterWrite(MixWriter& w, const float* left, const float* right, size_t n, char* err, size_t errSize);
// The channel count a file of `opts` holds: 1 when it asks for mono, else 2.
inline int mixChannels(const MixdownOptions& opts) { return opts.channels == 1 ? 1 : 2; }
// Encodes what is still pending and completes the file (it appears under its name only now).
bool mixWriterFinish(MixWriter& w, char* err, size_t errSize);

// Writes the whole mono mix to `path` in opts.format, as a mono file (whatever
// opts.channels says). The file appears under `path` only when complete. False
// plus a message in `err`.
bool encodeMixdown(const char* path, const float* samples, size_t count, int sampleRate,
                   const MixdownOptions& opts, char* err, size_t errSize);

// The writers behind openMixWriter (same contract).
std::unique_ptr<MixWriter> openWavWriter(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize);
std::unique_ptr<MixWriter> openFlacWriter(const char* path, size_t totalFrames, int sampleRate,
                                          const MixdownOptions& opts, char* err, size_t errSize);
std::unique_ptr<MixWriter> openOggWriter(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize);
std::unique_ptr<MixWriter> openMp3Writer(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize);
std::unique_ptr<MixWriter> openMp4Writer(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize);

// The individual writers (same contract as encodeMixdown: mono in, mono out).
bool encodeWav(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);
bool encodeFlac(const char* path, const float* samples, size_t count, int sampleRate,
                const MixdownOptions& opts, char* err, size_t errSize);
bool encodeOgg(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);
bool encodeMp3(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);

// Standard base64 with "=" padding and no line breaks.
std::string base64Encode(const uint8_t* data, size_t n);
// Body of a FLAC PICTURE block (front cover) for `cover`.
std::vector<uint8_t> flacPictureBody(const Cover& cover);

}  // namespace qd
