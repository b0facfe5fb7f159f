// MP4 box builders and readers.
#include <cstring>

#include "export/mp4_writer.h"
#include "model/byte_order.h"

namespace qd {

namespace {

void pushZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Version 0 with the given flags.
Bytes fullBoxHead(uint32_t flags = 0) {
    Bytes b;
    putBe32(b, flags & 0xFFFFFF);
    return b;
}

Bytes mp4Dinf() {
    Bytes url = fullBoxHead(1);  // the media is in this file
    Bytes dref = fullBoxHead();
    putBe32(dref, 1);
    append(dref, mp4Box("url ", url));
    return mp4Box("dinf", mp4Box("dref", dref));
}

}  // namespace

void mp4MatrixIdentity(Bytes& b) {
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m) putBe32(b, v);
}

Bytes mp4Box(const char* type, const Bytes& payload) {
    Bytes b;
    b.reserve(8 + payload.size());
    putBe32(b, (uint32_t)(8 + payload.size()));
    putTag(b, type);
    append(b, payload);
    return b;
}

Bytes mp4Tkhd(uint32_t trackId, uint32_t duration, uint16_t volume, uint32_t width, uint32_t height) {
    // Flags: track enabled and used in the movie; players may skip disabled tracks.
    Bytes p = fullBoxHead(0x000003);
    putBe32(p, 0);  // creation
    putBe32(p, 0);  // modification
    putBe32(p, trackId);
    putBe32(p, 0);
    putBe32(p, duration);
    pushZeros(p, 8);
    putBe16(p, 0);  // layer
    putBe16(p, 0);  // alternate group
    putBe16(p, volume);
    putBe16(p, 0);
    mp4MatrixIdentity(p);
    putBe32(p, width << 16);
    putBe32(p, height << 16);
    return mp4Box("tkhd", p);
}

Bytes mp4Mdhd(uint32_t timescale, uint32_t duration) {
    Bytes p = fullBoxHead();
    putBe32(p, 0);
    putBe32(p, 0);
    putBe32(p, timescale);
    putBe32(p, duration);
    putBe16(p, 0);  // language
    putBe16(p, 0);
    return mp4Box("mdhd", p);
}

Bytes mp4Hdlr(const char* handlerType, const char* name) {
    Bytes p = fullBoxHead();
    putBe32(p, 0);
    putTag(p, handlerType);
    pushZeros(p, 12);
    p.insert(p.end(), name, name + std::strlen(name) + 1);
    return mp4Box("hdlr", p);
}

Bytes mp4Stsd(const Bytes& sampleEntry) {
    Bytes p = fullBoxHead();
    putBe32(p, 1);
    append(p, sampleEntry);
    return mp4Box("stsd", p);
}

Bytes mp4Stts(const std::vector<std::pair<uint32_t, uint32_t>>& countDelta) {
    Bytes p = fullBoxHead();
    putBe32(p, (uint32_t)countDelta.size());
    for (auto [count, delta] : countDelta) {
        putBe32(p, count);
        putBe32(p, delta);
    }
    return mp4Box("stts", p);
}

Bytes mp4Stsc(const std::vector<std::pair<uint32_t, uint32_t>>& firstChunkPerChunk) {
    Bytes p = fullBoxHead();
    putBe32(p, (uint32_t)firstChunkPerChunk.size());
    for (auto [first, perChunk] : firstChunkPerChunk) {
        putBe32(p, first);
        putBe32(p, perChunk);
        putBe32(p, 1);  // sample description index
    }
    return mp4Box("stsc", p);
}

Bytes mp4Stsz(uint32_t sampleSize, uint32_t sampleCount) {
    Bytes p = fullBoxHead();
    putBe32(p, sampleSize);
    putBe32(p, sampleCount);
    return mp4Box("stsz", p);
}

Bytes mp4Stco(const std::vector<uint32_t>& offsets) {
    Bytes p = fullBoxHead();
    putBe32(p, (uint32_t)offsets.size());
    for (uint32_t o : offsets) putBe32(p, o);
    return mp4Box("stco", p);
}

Bytes mp4Trak(const Mp4TrakParts& t) {
    Bytes stbl = t.stsd;
    append(stbl, t.stts);
    append(stbl, t.stsc);
    append(stbl, t.stsz);
    append(stbl, t.stco);
    Bytes minf = t.mediaHeader;
    append(minf, mp4Dinf());
    append(minf, mp4Box("stbl", stbl));
    Bytes mdia = t.mdhd;
    append(mdia, t.hdlr);
    append(mdia, mp4Box("minf", minf));
    Bytes trak = t.tkhd;
    append(trak, mp4Box("mdia", mdia));
    return mp4Box("trak", trak);
}

Bytes mp4Moov(uint32_t durationMs, const Mp4TrakParts& video, const Mp4TrakParts& audio) {
    Bytes mvhd = fullBoxHead();
    putBe32(mvhd, 0);
    putBe32(mvhd, 0);
    putBe32(mvhd, 1000);
    putBe32(mvhd, durationMs);
    putBe32(mvhd, 0x00010000);  // rate 1.0
    putBe16(mvhd, 0x0100);       // volume 1.0
    pushZeros(mvhd, 10);
    mp4MatrixIdentity(mvhd);
    pushZeros(mvhd, 24);
    putBe32(mvhd, 3);  // next track id
    Bytes moov = mp4Box("mvhd", mvhd);
    append(moov, mp4Trak(video));
    append(moov, mp4Trak(audio));
    return mp4Box("moov", moov);
}

uint32_t rd32(const Bytes& b, size_t pos) {
    if (pos > b.size() || b.size() - pos < 4) return 0;
    return (uint32_t)b[pos] << 24 | (uint32_t)b[pos + 1] << 16 | (uint32_t)b[pos + 2] << 8 | b[pos + 3];
}

void boxKids(const Bytes& b, size_t start, size_t end,
             const std::function<void(const std::string& type, size_t start, size_t end)>& visit) {
    if (end > b.size()) end = b.size();
    size_t p = start + 8;
    while (p + 8 <= end) {
        uint32_t size = rd32(b, p);
        if (size < 8 || size > end - p) break;
        visit(std::string(b.begin() + (long)p + 4, b.begin() + (long)p + 8), p, p + size);
        p += size;
    }
}

namespace {

void inspectStbl(const Bytes& b, size_t s, size_t e, Mp4TrackInfo& t) {
    boxKids(b, s, e, [&](const std::string& type, size_t bs, size_t be) {
        if (type == "stsd") {
            if (be - bs >= 24) {
                t.entry.assign(b.begin() + (long)bs + 20, b.begin() + (long)bs + 24);
                t.sampleEntryAt = bs + 16;
            }
        } else if (type == "stts" || type == "stsc") {
            uint32_t n = rd32(b, bs + 12);
            size_t stride = type == "stts" ? 8 : 12;
            auto& list = type == "stts" ? t.stts : t.stsc;
            for (uint32_t i = 0; i < n && bs + 16 + (i + 1) * stride <= be; ++i)
                list.push_back({rd32(b, bs + 16 + i * stride), rd32(b, bs + 20 + i * stride)});
        } else if (type == "stsz") {
            t.sampleSize = rd32(b, bs + 12);
            t.sampleCount = rd32(b, bs + 16);
        } else if (type == "stco") {
            uint32_t n = rd32(b, bs + 12);
            for (uint32_t i = 0; i < n && bs + 20 + i * 4 <= be; ++i) t.chunkOffsets.push_back(rd32(b, bs + 16 + i * 4));
        }
    });
}

}  // namespace

Mp4Info mp4Inspect(const Bytes& b) {
    Mp4Info info;
    for (size_t p = 0; p + 8 <= b.size();) {
        uint32_t size = rd32(b, p);
        if (size < 8) break;
        size_t s = p, e = p + size;
        std::string type(b.begin() + (long)p + 4, b.begin() + (long)p + 8);
        p = e;
        if (type == "ftyp") info.hasFtyp = true;
        if (type == "mdat") {
            info.hasMdat = true;
            info.mdatStart = s;
            info.mdatEnd = e;  // may lie beyond the file; the caller checks
        }
        if (type != "moov" || e > b.size()) continue;
        info.hasMoov = true;
        boxKids(b, s, e, [&](const std::string& t1, size_t s1, size_t e1) {
            if (t1 == "mvhd") {
                info.movieTimescale = rd32(b, s1 + 20);
                info.movieDuration = rd32(b, s1 + 24);
            }
            if (t1 != "trak") return;
            Mp4TrackInfo track;
            boxKids(b, s1, e1, [&](const std::string& t2, size_t s2, size_t e2) {
                if (t2 == "tkhd") track.trackId = rd32(b, s2 + 20);
                if (t2 != "mdia") return;
                boxKids(b, s2, e2, [&](const std::string& t3, size_t s3, size_t e3) {
                    if (t3 == "mdhd") {
                        track.timescale = rd32(b, s3 + 20);
                        track.mediaDuration = rd32(b, s3 + 24);
                    }
                    if (t3 != "minf") return;
                    boxKids(b, s3, e3, [&](const std::string& t4, size_t s4, size_t e4) {
                        if (t4 == "stbl") inspectStbl(b, s4, e4, track);
                    });
                });
            });
            info.tracks.push_back(track);
        });
    }
    return info;
}

}  // namespace qd
