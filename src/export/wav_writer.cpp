// WAV writer: stereo or mono 16/24-bit integer or 32-bit float PCM with an optional LIST/INFO chunk.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/output_file.h"
#include "model/byte_order.h"

namespace qd {

namespace {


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
        putLe32(subs, size);
        subs.insert(subs.end(), text->begin(), text->end());
        subs.push_back(0);
        if (size & 1) subs.push_back(0);
    }
    std::vector<uint8_t> chunk;
    if (subs.empty()) return chunk;
    putTag(chunk, "LIST");
    putLe32(chunk, 4 + (uint32_t)subs.size());
    putTag(chunk, "INFO");
    chunk.insert(chunk.end(), subs.begin(), subs.end());
    return chunk;
}

}  // namespace

namespace {

struct WavWriter : MixWriter {
    OutputFile out;
    OutputGuard guard{out};
    int depth = 0;          // 0 16-bit, 1 24-bit, 2 float
    uint32_t B = 2;         // bytes per sample
    size_t infoSize = 0;    // bytes of the LIST chunk
    size_t declared = 0;    // frames the header was written for
    bool dither = false;
    uint32_t state = kDitherSeed;
    std::vector<uint8_t> bytes;

    bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) override {
        const float full = depth == 0 ? 32767.0f : 8388607.0f;
        n *= size_t(channels);  // values
        bytes.resize(n * B);
        uint8_t* p = bytes.data();
        for (size_t k = 0; k < n; ++k) {
            float x = samples[k];
            x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            if (depth == 2) {
                std::memcpy(p, &x, 4);  // little-endian host
                p += 4;
                continue;
            }
            int v = dither ? ditheredStep(x, full, state) : (int)(x * full);
            if (v > (int)full) v = (int)full;
            if (v < -(int)full) v = -(int)full;
            *p++ = (uint8_t)v;
            *p++ = (uint8_t)(v >> 8);
            if (depth == 1) *p++ = (uint8_t)(v >> 16);
        }
        if (!outputWrite(out, bytes.data(), (size_t)(p - bytes.data()))) {
            outputWriteError(out, err, errSize);
            return false;
        }
        return true;
    }

    bool close(char* err, size_t errSize) override {
        // The header was written for the announced length; patch it when the mix came out otherwise.
        if (framesWritten != declared && !out.failed) {
            const uint64_t dataBytes = (uint64_t)B * framesWritten * uint64_t(channels);
            std::vector<uint8_t> riff, data;
            putLe32(riff, (uint32_t)(36 + infoSize + dataBytes));
            putLe32(data, (uint32_t)dataBytes);
            if (std::fseek(out.fp, 4, SEEK_SET) != 0 || !outputWrite(out, riff.data(), 4) ||
                std::fseek(out.fp, (long)(40 + infoSize), SEEK_SET) != 0 || !outputWrite(out, data.data(), 4))
                out.failed = true;
        }
        return outputCommit(out, err, errSize);
    }
};

}  // namespace

std::unique_ptr<MixWriter> openWavWriter(const char* path, size_t count, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize) {
    auto w = std::make_unique<WavWriter>();
    const int depth = opts.bitDepth == 1 ? 1 : opts.bitDepth == 2 ? 2 : 0;
    const uint32_t B = depth == 0 ? 2 : depth == 1 ? 3 : 4;
    const int ch = mixChannels(opts);
    const uint64_t dataBytes = (uint64_t)B * count * uint64_t(ch);
    std::vector<uint8_t> info = infoChunk(opts);
    if (36 + info.size() + dataBytes > 0xFFFFFFFFull) {
        if (err && errSize) std::snprintf(err, errSize, "WAV: mix too long for a WAV file");
        return nullptr;
    }

    std::vector<uint8_t> head;
    putTag(head, "RIFF");
    putLe32(head, (uint32_t)(36 + info.size() + dataBytes));
    putTag(head, "WAVE");
    putTag(head, "fmt ");
    putLe32(head, 16);
    putLe16(head, depth == 2 ? 3 : 1);
    putLe16(head, uint16_t(ch));
    putLe32(head, (uint32_t)sampleRate);
    putLe32(head, (uint32_t)sampleRate * B * uint32_t(ch));
    putLe16(head, uint16_t(B * uint32_t(ch)));
    putLe16(head, B * 8);
    head.insert(head.end(), info.begin(), info.end());
    putTag(head, "data");
    putLe32(head, (uint32_t)dataBytes);

    if (!outputOpen(w->out, path, "wb", err, errSize)) return nullptr;
    outputWrite(w->out, head.data(), head.size());
    w->blockSize = 4096;
    w->channels = ch;
    w->depth = depth;
    w->B = B;
    w->infoSize = info.size();
    w->declared = count;
    w->dither = opts.dither && depth != 2;
    return w;
}

}  // namespace qd
