// Shared pieces of the mixdown writers: dispatch, cover reading, dither, picture blocks.
#include "export/encoders.h"
#include "model/file_io.h"

#include <stb/stb_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "export/mp4_writer.h"
#include "model/byte_order.h"

namespace qd {

std::unique_ptr<MixWriter> openMixWriter(const char* path, size_t totalFrames, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize) {
    switch (opts.format) {
        case 0: return openWavWriter(path, totalFrames, sampleRate, opts, err, errSize);
        case 1: return openFlacWriter(path, totalFrames, sampleRate, opts, err, errSize);
        case 2: return openOggWriter(path, totalFrames, sampleRate, opts, err, errSize);
        case 3: return openMp3Writer(path, totalFrames, sampleRate, opts, err, errSize);
        case 4: return openMp4Writer(path, totalFrames, sampleRate, opts, err, errSize);
        default:
            if (err && errSize) std::snprintf(err, errSize, "Unknown mixdown format");
            return nullptr;
    }
}

bool mixWriterWrite(MixWriter& w, const float* left, const float* right, size_t n, char* err, size_t errSize) {
    const size_t C = w.channels == 2 ? 2 : 1;
    const size_t B = w.blockSize > 0 ? w.blockSize : 1;
    // The frames as the file holds them: interleaved, or the mean of the two.
    w.staging.resize(n * C);
    float* st = w.staging.data();
    if (C == 1 && (!right || right == left)) {
        std::copy(left, left + n, st);
    } else if (C == 1) {
        for (size_t k = 0; k < n; ++k) st[k] = 0.5f * (left[k] + right[k]);
    } else {
        if (!right) right = left;
        for (size_t k = 0; k < n; ++k) st[2 * k] = left[k], st[2 * k + 1] = right[k];
    }
    const float* samples = st;
    // Top up a partly filled block first.
    if (!w.pending.empty()) {
        const size_t take = std::min(n, B - w.pending.size() / C);
        w.pending.insert(w.pending.end(), samples, samples + take * C);
        samples += take * C;
        n -= take;
        if (w.pending.size() < B * C) return true;
        if (!w.encodeBlock(w.pending.data(), B, err, errSize)) return false;
        w.framesWritten += B;
        w.pending.clear();
    }
    // Whole blocks, the rest kept for later.
    for (; n >= B; samples += B * C, n -= B) {
        if (!w.encodeBlock(samples, B, err, errSize)) return false;
        w.framesWritten += B;
    }
    w.pending.assign(samples, samples + n * C);
    return true;
}

bool mixWriterFinish(MixWriter& w, char* err, size_t errSize) {
    if (!w.pending.empty()) {
        const size_t frames = w.pending.size() / size_t(w.channels == 2 ? 2 : 1);
        if (!w.encodeBlock(w.pending.data(), frames, err, errSize)) return false;
        w.framesWritten += frames;
        w.pending.clear();
    }
    return w.close(err, errSize);
}

namespace {

bool encodeWith(std::unique_ptr<MixWriter> w, const float* samples, size_t count, char* err, size_t errSize) {
    return w && mixWriterWrite(*w, samples, nullptr, count, err, errSize) && mixWriterFinish(*w, err, errSize);
}

// The options of a mono file.
MixdownOptions monoOf(const MixdownOptions& opts) {
    MixdownOptions o = opts;
    o.channels = 1;
    return o;
}

}  // namespace

bool encodeWav(const char* path, const float* samples, size_t count, int sampleRate, const MixdownOptions& opts,
               char* err, size_t errSize) {
    return encodeWith(openWavWriter(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}
bool encodeFlac(const char* path, const float* samples, size_t count, int sampleRate, const MixdownOptions& opts,
                char* err, size_t errSize) {
    return encodeWith(openFlacWriter(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}
bool encodeOgg(const char* path, const float* samples, size_t count, int sampleRate, const MixdownOptions& opts,
               char* err, size_t errSize) {
    return encodeWith(openOggWriter(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}
bool encodeMp3(const char* path, const float* samples, size_t count, int sampleRate, const MixdownOptions& opts,
               char* err, size_t errSize) {
    return encodeWith(openMp3Writer(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}
bool encodeMp4(const char* path, const float* samples, size_t count, int sampleRate, const MixdownOptions& opts,
               char* err, size_t errSize) {
    return encodeWith(openMp4Writer(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}

bool encodeMixdown(const char* path, const float* samples, size_t count, int sampleRate,
                   const MixdownOptions& opts, char* err, size_t errSize) {
    return encodeWith(openMixWriter(path, count, sampleRate, monoOf(opts), err, errSize), samples, count, err, errSize);
}

bool readWholeFile(const char* path, std::vector<uint8_t>& out) {
    // Regular files only, opened without blocking (a named pipe would wait forever).
    return readFileBytes(path, out) && !out.empty();
}

bool loadCover(const MixdownOptions& opts, Cover& cover, char* err, size_t errSize) {
    cover = Cover{};
    if (opts.coverPath.empty()) return true;
    const char* path = opts.coverPath.c_str();
    if (!readWholeFile(path, cover.bytes)) {
        if (err && errSize) std::snprintf(err, errSize, "Cannot read cover image: %s", path);
        return false;
    }
    const std::vector<uint8_t>& b = cover.bytes;
    if (b.size() >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        cover.mime = "image/png";
    } else if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        cover.mime = "image/jpeg";
    } else {
        if (err && errSize) std::snprintf(err, errSize, "Cover must be a PNG or JPEG image");
        return false;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(b.data(), (int)b.size(), &w, &h, &comp) || w <= 0 || h <= 0 || comp <= 0) {
        if (err && errSize) std::snprintf(err, errSize, "Could not parse cover image: %s", path);
        return false;
    }
    cover.width = w;
    cover.height = h;
    cover.channels = comp;
    cover.loaded = true;
    return true;
}

float tpdfNext(uint32_t& state) {
    uint32_t x = state;
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    uint32_t a = x;
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    uint32_t b = x;
    state = b;
    const float k = 1.0f / 8388608.0f;  // 2^-23
    float u1 = (float)(a >> 8) * k - 1.0f;
    float u2 = (float)(b >> 8) * k - 1.0f;
    return u1 - u2;
}

std::string base64Encode(const uint8_t* data, size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = (uint32_t)data[i] << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<uint8_t> flacPictureBody(const Cover& cover) {
    std::vector<uint8_t> out;
    out.reserve(32 + cover.mime.size() + cover.bytes.size());
    putBe32(out, 3);  // front cover
    putBe32(out, (uint32_t)cover.mime.size());
    out.insert(out.end(), cover.mime.begin(), cover.mime.end());
    putBe32(out, 0);  // description length
    putBe32(out, (uint32_t)cover.width);
    putBe32(out, (uint32_t)cover.height);
    putBe32(out, (uint32_t)cover.channels * 8);
    putBe32(out, 0);  // indexed colours
    putBe32(out, (uint32_t)cover.bytes.size());
    out.insert(out.end(), cover.bytes.begin(), cover.bytes.end());
    return out;
}

}  // namespace qd
