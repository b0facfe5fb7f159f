// MP4 music video: one JPEG of the cover repeated at 30 fps and the mix as
// 16-bit big-endian stereo PCM, media streamed into mdat, moov at the end.
#include "export/mp4_writer.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "export/encoders.h"
#include "export/output_file.h"
#include "model/byte_order.h"

namespace qd {

bool readWholeFile(const char* path, std::vector<uint8_t>& out);  // encoders.cpp

namespace {

constexpr int kFrameW = 1280, kFrameH = 720;

void setErr(char* err, size_t errSize, const char* text) {
    if (err && errSize) std::snprintf(err, errSize, "%s", text);
}

void appendToBytes(void* ctx, void* data, int size) {
    Bytes* out = static_cast<Bytes*>(ctx);
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

// Source coordinate, neighbours and weight for one destination row or column.
struct Tap {
    int i0, i1;
    float f;
};
Tap bilinearTap(int dst, int dstSize, int srcSize) {
    float s = ((float)dst + 0.5f) / (float)dstSize * (float)srcSize - 0.5f;
    if (s > (float)(srcSize - 1)) s = (float)(srcSize - 1);
    Tap t;
    if (s > 0) {
        t.i0 = (int)std::floor(s);
        t.f = s - (float)t.i0;
        t.i1 = t.i0 + 1 < srcSize - 1 ? t.i0 + 1 : srcSize - 1;
    } else {
        t.i0 = 0;
        t.i1 = srcSize > 1 ? 1 : 0;
        t.f = 0;
    }
    return t;
}

}  // namespace

Mp4Placement mp4Placement(int width, int height) {
    // s = min(720 / height, 1280 / width), in exact integer arithmetic.
    Mp4Placement p;
    int64_t w = width, h = height;
    if ((int64_t)kFrameH * w <= (int64_t)kFrameW * h) {
        p.h = kFrameH;
        p.w = (int)(w * kFrameH / h);
    } else {
        p.w = kFrameW;
        p.h = (int)(h * kFrameW / w);
    }
    if (p.w < 1) p.w = 1;
    if (p.h < 1) p.h = 1;
    p.x = (kFrameW - p.w) / 2;
    p.y = (kFrameH - p.h) / 2;
    return p;
}

std::vector<uint8_t> mp4ArtworkCanvas(const uint8_t* rgba, int width, int height) {
    std::vector<uint8_t> canvas((size_t)kFrameW * kFrameH * 3, 0);
    Mp4Placement pl = mp4Placement(width, height);
    std::vector<Tap> cols(pl.w);
    for (int x = 0; x < pl.w; ++x) cols[x] = bilinearTap(x, pl.w, width);
    for (int y = 0; y < pl.h; ++y) {
        Tap r = bilinearTap(y, pl.h, height);
        const uint8_t* row0 = rgba + (size_t)r.i0 * width * 4;
        const uint8_t* row1 = rgba + (size_t)r.i1 * width * 4;
        uint8_t* dst = canvas.data() + ((size_t)(pl.y + y) * kFrameW + pl.x) * 3;
        for (int x = 0; x < pl.w; ++x, dst += 3) {
            const Tap& c = cols[x];
            for (int ch = 0; ch < 3; ++ch) {
                float p00 = row0[c.i0 * 4 + ch], p10 = row0[c.i1 * 4 + ch];
                float p01 = row1[c.i0 * 4 + ch], p11 = row1[c.i1 * 4 + ch];
                float v = (p11 * c.f + p01 * (1 - c.f)) * r.f + (p10 * c.f + p00 * (1 - c.f)) * (1 - r.f);
                dst[ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return canvas;
}

namespace {

struct Mp4Writer : MixWriter {
    OutputFile out;
    OutputGuard guard{out};
    Bytes jpeg;
    int sampleRate = 44100;
    uint32_t mdatStart = 0;
    uint64_t pos = 0;  // file offset of the next byte
    std::vector<uint32_t> videoOffsets, audioOffsets;
    std::vector<uint8_t> pcm;

    // One block is one chunk: the still frame, then its stretch of 16-bit stereo audio.
    bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) override {
        videoOffsets.push_back((uint32_t)pos);
        outputWrite(out, jpeg.data(), jpeg.size());
        pos += jpeg.size();
        pcm.resize(n * 4);
        uint8_t* p = pcm.data();
        // The track is always stereo: a mono mix is the same in both channels.
        auto put = [&p](float x) {
            x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            const int16_t v = (int16_t)(x * 32767.0f);
            p[0] = (uint8_t)((uint16_t)v >> 8);
            p[1] = (uint8_t)v;
            p += 2;
        };
        for (size_t k = 0; k < n; ++k) {
            const float l = samples[k * size_t(channels)];
            put(l);
            put(channels == 2 ? samples[2 * k + 1] : l);
        }
        audioOffsets.push_back((uint32_t)pos);
        outputWrite(out, pcm.data(), pcm.size());
        pos += pcm.size();
        if (out.failed) {
            outputWriteError(out, err, errSize);
            return false;
        }
        return true;
    }

    bool close(char* err, size_t errSize) override;
};

bool Mp4Writer::close(char* err, size_t errSize) {
    if (out.failed) {
        outputWriteError(out, err, errSize);
        return false;
    }
    const uint64_t N = framesWritten;
    const uint64_t S = blockSize;
    const uint64_t F = videoOffsets.size();
    if (N == 0) {
        setErr(err, errSize, "MP4: no audio rendered");
        return false;
    }
    uint64_t D = (uint64_t)std::ceil((double)N / sampleRate * 1000.0);
    if (D < 1) D = 1;

    Mp4TrakParts video;
    video.tkhd = mp4Tkhd(1, (uint32_t)D, 0, kFrameW, kFrameH);
    video.mdhd = mp4Mdhd(30000, (uint32_t)(F * 1000));
    video.hdlr = mp4Hdlr("vide", "VideoHandler");
    video.mediaHeader = mp4Box("vmhd", Bytes(12, 0));
    {
        Bytes e;
        putBe32(e, 0);
        putBe32(e, 1);  // 6 reserved bytes, data reference index 1
        for (int i = 0; i < 4; ++i) putBe32(e, 0);
        putBe32(e, (uint32_t)kFrameW << 16 | kFrameH);
        putBe32(e, 72 << 16);
        putBe32(e, 72 << 16);
        putBe32(e, 0);
        putBe32(e, 1 << 16);  // frame count 1, first 2 bytes of the 32-byte compressor name
        for (int i = 0; i < 7; ++i) putBe32(e, 0);
        e.push_back(0);
        e.push_back(0);                  // end of the name
        putBe32(e, 24u << 16 | 0xFFFF);  // depth 24, pre_defined -1
        video.stsd = mp4Stsd(mp4Box("jpeg", e));
    }
    video.stts = mp4Stts({{(uint32_t)F, 1000}});
    video.stsc = mp4Stsc({{1, 1}});
    video.stsz = mp4Stsz((uint32_t)jpeg.size(), (uint32_t)F);
    video.stco = mp4Stco(videoOffsets);

    Mp4TrakParts audio;
    audio.tkhd = mp4Tkhd(2, (uint32_t)D, 0x0100, 0, 0);
    audio.mdhd = mp4Mdhd((uint32_t)sampleRate, (uint32_t)N);
    audio.hdlr = mp4Hdlr("soun", "SoundHandler");
    audio.mediaHeader = mp4Box("smhd", Bytes(8, 0));
    {
        Bytes e;
        putBe32(e, 0);
        putBe32(e, 1);          // 6 reserved bytes, data reference index 1
        putBe32(e, 0);
        putBe32(e, 0);          // 8 reserved bytes
        putBe32(e, 2 << 16 | 16);  // channels, sample size
        putBe32(e, 0);          // pre_defined, reserved
        uint32_t r = (uint32_t)sampleRate;
        putBe32(e, r << 16 | r >> 16);
        audio.stsd = mp4Stsd(mp4Box("lpcm", e));
    }
    audio.stts = mp4Stts({{(uint32_t)N, 1}});
    if (F > 1) audio.stsc = mp4Stsc({{1, (uint32_t)S}, {(uint32_t)F, (uint32_t)(N - S * (F - 1))}});
    else audio.stsc = mp4Stsc({{1, (uint32_t)N}});
    audio.stsz = mp4Stsz(4, (uint32_t)N);
    audio.stco = mp4Stco(audioOffsets);

    Bytes moov = mp4Moov((uint32_t)D, video, audio);
    outputWrite(out, moov.data(), moov.size());
    // The mdat size: end of the media minus the mdat's start.
    Bytes size;
    putBe32(size, (uint32_t)(pos - mdatStart));
    if (out.failed || std::fseek(out.fp, mdatStart, SEEK_SET) != 0) {
        outputWriteError(out, err, errSize);
        return false;
    }
    outputWrite(out, size.data(), 4);
    return outputCommit(out, err, errSize);
}

}  // namespace

std::unique_ptr<MixWriter> openMp4Writer(const char* path, size_t count, int sampleRate,
                                         const MixdownOptions& opts, char* err, size_t errSize) {
    if (opts.coverPath.empty()) {
        setErr(err, errSize, "MP4 requires a cover image (PNG or JPEG)");
        return nullptr;
    }
    if (count == 0) {
        setErr(err, errSize, "MP4: no audio rendered");
        return nullptr;
    }
    if (count > 0xFFFFFFFFull || sampleRate <= 0) {
        setErr(err, errSize, "MP4: mix too long for an MP4 file");
        return nullptr;
    }
    auto w = std::make_unique<Mp4Writer>();
    Bytes coverBytes;
    if (!readWholeFile(opts.coverPath.c_str(), coverBytes)) {
        if (err && errSize) std::snprintf(err, errSize, "Cannot read cover image: %s", opts.coverPath.c_str());
        return nullptr;
    }
    Bytes& jpeg = w->jpeg;
    {
        int wd = 0, h = 0, comp = 0;
        uint8_t* rgba = stbi_load_from_memory(coverBytes.data(), (int)coverBytes.size(), &wd, &h, &comp, 4);
        if (!rgba || wd <= 0 || h <= 0) {
            if (rgba) stbi_image_free(rgba);
            setErr(err, errSize, "Cover must be a valid PNG or JPEG image");
            return nullptr;
        }
        std::vector<uint8_t> canvas = mp4ArtworkCanvas(rgba, wd, h);
        stbi_image_free(rgba);
        stbi_write_jpg_to_func(appendToBytes, &jpeg, kFrameW, kFrameH, 3, canvas.data(), 86);
    }
    if (jpeg.empty()) {
        setErr(err, errSize, "MP4: could not encode artwork frame");
        return nullptr;
    }

    const uint64_t N = count;
    const uint64_t S = sampleRate >= 60 ? (uint64_t)sampleRate / 30 : 1;
    const uint64_t F = sampleRate >= 60 ? (N + S - 1) / S : N;
    // Every offset and the mdat size are 32-bit fields; refuse rather than wrap.
    const uint64_t mdatBytes = 8 + F * jpeg.size() + N * 4;
    if (28 + mdatBytes > 0xFFFFFFFFull || F * 1000 > 0xFFFFFFFFull) {
        setErr(err, errSize, "MP4: mix too long for an MP4 file");
        return nullptr;
    }

    OutputFile& out = w->out;
    if (!outputOpen(out, path, "wb", err, errSize)) return nullptr;

    auto fourcc = [](const char* t) { return (uint32_t)t[0] << 24 | (uint32_t)t[1] << 16 | (uint32_t)t[2] << 8 | (uint8_t)t[3]; };
    Bytes ftyp;
    putBe32(ftyp, fourcc("isom"));
    putBe32(ftyp, 512);
    for (const char* t : {"isom", "iso2", "mp41"}) putBe32(ftyp, fourcc(t));
    Bytes head = mp4Box("ftyp", ftyp);
    w->mdatStart = (uint32_t)head.size();
    putBe32(head, (uint32_t)mdatBytes);  // known in advance; patched again at the end
    putBe32(head, fourcc("mdat"));
    outputWrite(out, head.data(), head.size());
    w->pos = head.size();
    w->sampleRate = sampleRate;
    w->blockSize = S;
    w->channels = mixChannels(opts);
    w->videoOffsets.reserve(F);
    w->audioOffsets.reserve(F);
    return w;
}

bool encodeSelfTest(char* err, size_t errSize) {
    auto fail = [&](const char* reason) {
        if (std::strncmp(reason, "mp4", 3) == 0) setErr(err, errSize, reason);
        else if (err && errSize) std::snprintf(err, errSize, "mp4: %s", reason);
        return false;
    };
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vandrel-mp4test-XXXXXX";
    if (!mkdtemp(tmpl.data())) return fail("cannot create a temporary folder");
    const std::string dir = tmpl;
    struct RemoveDir {
        std::string d;
        ~RemoveDir() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } cleanup{dir};
    const std::string coverPath = dir + "/cover.png";
    const std::string videoPath = dir + "/test.mp4";

    const int cw = 96, ch = 64;
    std::vector<uint8_t> rgb((size_t)cw * ch * 3);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            uint8_t* p = &rgb[((size_t)y * cw + x) * 3];
            p[0] = x & 1 ? 190 : 40;
            p[1] = y & 1 ? 60 : 150;
            p[2] = 90;
        }
    if (!stbi_write_png(coverPath.c_str(), cw, ch, 3, rgb.data(), cw * 3)) return fail("cover PNG write failed");

    const size_t n = 22050;
    std::vector<float> sine(n);
    for (size_t k = 0; k < n; ++k) sine[k] = (float)(std::sin(2 * M_PI * 440.0 * (double)k / 44100.0) * 0.2);
    MixdownOptions o;
    o.format = 4;
    o.coverPath = coverPath;
    if (!encodeMixdown(videoPath.c_str(), sine.data(), n, 44100, o, err, errSize)) return false;

    Bytes file;
    if (!readWholeFile(videoPath.c_str(), file) && file.empty()) {
        std::FILE* probe = std::fopen(videoPath.c_str(), "rb");
        if (!probe) {
            if (err && errSize) std::snprintf(err, errSize, "mp4: cannot reopen %s", videoPath.c_str());
            return false;
        }
        std::fclose(probe);
    }
    if (file.empty()) return fail("mp4 output empty");
    if (file.size() < 128) {
        if (err && errSize) std::snprintf(err, errSize, "mp4 too small (%zu)", file.size());
        return false;
    }
    Mp4Info info = mp4Inspect(file);
    if (!info.hasFtyp || !info.hasMdat || !info.hasMoov) return fail("mp4: missing top-level box");
    if (info.mdatEnd > file.size()) return fail("mp4: mdat overruns file");
    const Mp4TrackInfo* video = nullptr;
    const Mp4TrackInfo* audio = nullptr;
    for (const Mp4TrackInfo& t : info.tracks) {
        if (t.entry == "jpeg") video = &t;
        if (t.entry == "lpcm") audio = &t;
    }
    auto inMdat = [&](uint64_t offset, uint64_t bytes) {
        return offset >= info.mdatStart + 8 && offset + bytes <= info.mdatEnd;
    };
    if (!video) return fail("mp4: video track missing");
    if (video->sampleCount != 15) return fail("video sample count");
    if (video->stsc.size() != 1 || video->stsc[0].second != 1) return fail("video stsc");
    if (video->sampleSize == 0) return fail("video stsz no fixed size");
    if (video->chunkOffsets.size() != 15) return fail("video chunk count");
    for (uint32_t off : video->chunkOffsets)
        if (!inMdat(off, video->sampleSize)) return fail("video chunk out of mdat");
    if (!audio) return fail("mp4: audio track missing");
    if (audio->sampleCount != 22050) return fail("audio sample count");
    if (audio->stsc.empty() || audio->chunkOffsets.empty()) return fail("audio tables missing");
    for (size_t c = 0; c < audio->chunkOffsets.size(); ++c) {
        // Samples in chunk c+1: the last stsc entry whose first chunk is at most c+1.
        uint32_t perChunk = 0;
        for (auto [first, spc] : audio->stsc)
            if (first <= c + 1) perChunk = spc;
        if (!inMdat(audio->chunkOffsets[c], (uint64_t)perChunk * 4)) return fail("audio chunk out of mdat");
    }
    if (err && errSize) err[0] = 0;
    return true;
}

}  // namespace qd
