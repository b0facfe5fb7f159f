// MP4 music video: the cover as a 1280x720 still JPEG at 30 fps plus the mix as
// 16-bit stereo PCM, in an ISO base media file. Box builders and readers too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixdown_options.h"

namespace qd {

using Bytes = std::vector<uint8_t>;

// The separately built boxes of one track, in file order.
struct Mp4TrakParts {
    Bytes tkhd, mdhd, hdlr, mediaHeader, stsd, stts, stsc, stsz, stco;
};

// Only opts.coverPath is used; metadata is not written to MP4.
bool encodeMp4(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize);

// The artwork frame: the RGBA image scaled into a black 1280x720 RGB canvas.
std::vector<uint8_t> mp4ArtworkCanvas(const uint8_t* rgba, int width, int height);
// Where the scaled picture lands in the canvas.
struct Mp4Placement {
    int x = 0, y = 0, w = 0, h = 0;
};
Mp4Placement mp4Placement(int width, int height);

// Box builders: each returns a complete box.
void mp4MatrixIdentity(Bytes& b);
Bytes mp4Box(const char* type, const Bytes& payload);
Bytes mp4Tkhd(uint32_t trackId, uint32_t duration, uint16_t volume, uint32_t width, uint32_t height);
Bytes mp4Mdhd(uint32_t timescale, uint32_t duration);
Bytes mp4Hdlr(const char* handlerType, const char* name);
Bytes mp4Stsd(const Bytes& sampleEntry);
Bytes mp4Stts(const std::vector<std::pair<uint32_t, uint32_t>>& countDelta);
Bytes mp4Stsc(const std::vector<std::pair<uint32_t, uint32_t>>& firstChunkPerChunk);
Bytes mp4Stsz(uint32_t sampleSize, uint32_t sampleCount);
Bytes mp4Stco(const std::vector<uint32_t>& offsets);
Bytes mp4Trak(const Mp4TrakParts& parts);
Bytes mp4Moov(uint32_t durationMs, const Mp4TrakParts& video, const Mp4TrakParts& audio);

// Reading helpers: big-endian value at pos (0 when fewer than 4 bytes remain),
// and a walk over the child boxes of the box spanning start..end.
uint32_t rd32(const Bytes& b, size_t pos);
void boxKids(const Bytes& b, size_t start, size_t end,
             const std::function<void(const std::string& type, size_t start, size_t end)>& visit);

// What the self-test and the tests read back from one track.
struct Mp4TrackInfo {
    std::string entry;  // sample entry type: "jpeg" or "lpcm"
    uint32_t trackId = 0, timescale = 0, mediaDuration = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stts;          // count, delta
    std::vector<std::pair<uint32_t, uint32_t>> stsc;          // first chunk, samples per chunk
    uint32_t sampleSize = 0, sampleCount = 0;                 // stsz
    std::vector<uint32_t> chunkOffsets;                       // stco
    size_t sampleEntryAt = 0;                                 // file offset of the sample entry box
};
struct Mp4Info {
    bool hasFtyp = false, hasMdat = false, hasMoov = false;
    size_t mdatStart = 0, mdatEnd = 0;  // the mdat box, header included
    uint32_t movieTimescale = 0, movieDuration = 0;
    std::vector<Mp4TrackInfo> tracks;
};
Mp4Info mp4Inspect(const Bytes& file);

// Writes a small video into a private folder and checks its structure.
bool encodeSelfTest(char* err, size_t errSize);

}  // namespace qd
