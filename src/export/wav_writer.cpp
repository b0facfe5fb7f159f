// WAV writer: mono 16/24-bit integer or 32-bit float PCM with an optional LIST/INFO chunk.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/output_file.h"

namespace qd {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putTag(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)id[i]);
}

// LIST/INFO chunk for the present metadata fields; empty when there are none.
std::vector<uint8_t> infoChunk(const MixdownOptions& o) {
    std::string year = o.year > 0 ? std::to_string(o.year) : std::string();
    const std::pair<const char*, const std::string*> fields[] = {
        {"INAM", &o.title}, {"IART", &o.artist}, {"IPRD", &o.album},
        {"IGNR", &o.genre}, {"ICRD", &year},     {"ICMT", &o.comment},
    };
    std::vector<uint8_t> subs;
    for (const auto& [id, text] : fields) {
        if (text->empty()) continue;
        uint32_t size = (uint32_t)text->size() + 1;
        putTag(subs, id);
        put32(subs, size);
        subs.insert(subs.end(), text->begin(), text->end());
        subs.push_back(0);
        if (size & 1) subs.push_back(0);
    }
    std::vector<uint8_t> chunk;
    if (subs.empty()) return chunk;
    putTag(chunk, "LIST");
    put32(chunk, 4 + (uint32_t)subs.size());
    putTag(chunk, "INFO");
    chunk.insert(chunk.end(), subs.begin(), subs.end());
    return chunk;
}

}  // namespace

bool encodeWav(const char* path, const float* samples, size_t count, int sampleRate,
               const MixdownOptions& opts, char* err, size_t errSize) {
    const int depth = opts.bitDepth == 1 ? 1 : opts.bitDepth == 2 ? 2 : 0;
    const uint32_t B = depth == 0 ? 2 : depth == 1 ? 3 : 4;
    const uint64_t dataBytes = (uint64_t)B * count;
    std::vector<uint8_t> info = infoChunk(opts);
    if (36 + info.size() + dataBytes > 0xFFFFFFFFull) {
        if (err && errSize) std::snprintf(err, errSize, "WAV: mix too long for a WAV file");
        return false;
    }

    std::vector<uint8_t> head;
    putTag(head, "RIFF");
    put32(head, (uint32_t)(36 + info.size() + dataBytes));
    putTag(head, "WAVE");
    putTag(head, "fmt ");
    put32(head, 16);
    put16(head, depth == 2 ? 3 : 1);
    put16(head, 1);
    put32(head, (uint32_t)sampleRate);
    put32(head, (uint32_t)sampleRate * B);
    put16(head, B);
    put16(head, B * 8);
    head.insert(head.end(), info.begin(), info.end());
    putTag(head, "data");
    put32(head, (uint32_t)dataBytes);

    OutputFile out;
    OutputGuard guard{out};
    if (!outputOpen(out, path, "wb", err, errSize)) return false;
    outputWrite(out, head.data(), head.size());

    const bool dither = opts.dither && depth != 2;
    uint32_t state = kDitherSeed;
    const float full = depth == 0 ? 32767.0f : 8388607.0f;
    uint8_t block[4096 * 4];
    for (size_t i = 0; i < count && !out.failed;) {
        size_t n = count - i < 4096 ? count - i : 4096;
        uint8_t* p = block;
        for (size_t k = 0; k < n; ++k) {
            float x = samples[i + k];
            x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            if (depth == 2) {
                std::memcpy(p, &x, 4);  // little-endian host
                p += 4;
                continue;
            }
            if (dither) x += tpdfNext(state) * kDitherScale;
            int v = (int)(x * full);
            if (v > (int)full) v = (int)full;
            if (v < -(int)full) v = -(int)full;
            *p++ = (uint8_t)v;
            *p++ = (uint8_t)(v >> 8);
            if (depth == 1) *p++ = (uint8_t)(v >> 16);
        }
        outputWrite(out, block, (size_t)(p - block));
        i += n;
    }
    return outputCommit(out, err, errSize);
}

}  // namespace qd
