// Ogg Vorbis writer through libvorbisenc and libogg: VBR quality 0.4, comments
// and the cover as a METADATA_BLOCK_PICTURE comment.
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/output_file.h"

namespace qd {

namespace {

// All libvorbis/libogg state of one file; released in every case.
struct OggJob {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    bool dspInit = false, blockInit = false, streamInit = false;
    OggJob() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~OggJob() {
        if (streamInit) ogg_stream_clear(&os);
        if (blockInit) vorbis_block_clear(&vb);
        if (dspInit) vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
};

bool writePage(OutputFile& out, const ogg_page& og) {
    return outputWrite(out, og.header, (size_t)og.header_len) && outputWrite(out, og.body, (size_t)og.body_len);
}

// Writes every page the stream holds; `flush` also forces out an incomplete one.
bool writePages(OggJob& j, OutputFile& out, bool flush) {
    ogg_page og;
    while (flush ? ogg_stream_flush(&j.os, &og) : ogg_stream_pageout(&j.os, &og))
        if (!writePage(out, og)) return false;
    return true;
}

void addTag(vorbis_comment& vc, const char* tag, const std::string& value) {
    if (!value.empty()) vorbis_comment_add_tag(&vc, tag, value.c_str());
}

}  // namespace

// Moves every finished block through analysis and bitrate management into pages
// and writes them. False when the library refuses or a write fails (out.failed).
bool oggDrain(OggJob& j, OutputFile& out) {
    while (vorbis_analysis_blockout(&j.vd, &j.vb) == 1) {
        if (vorbis_analysis(&j.vb, nullptr) != 0) return false;
        if (vorbis_bitrate_addblock(&j.vb) != 0) return false;
        ogg_packet op;
        while (vorbis_bitrate_flushpacket(&j.vd, &op) == 1) {
            if (ogg_stream_packetin(&j.os, &op) != 0) return false;
            if (!writePages(j, out, false)) return false;
        }
    }
    return true;
}

namespace {

struct OggWriter : MixWriter {
    OutputFile out;
    OutputGuard guard{out};
    OggJob j;

    bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) override {
        float** buf = vorbis_analysis_buffer(&j.vd, (int)n);
        if (!buf) {
            std::snprintf(err, errSize, "OGG: analysis buffer failed");
            return false;
        }
        if (channels == 1) {
            std::memcpy(buf[0], samples, n * sizeof(float));
        } else {
            for (size_t k = 0; k < n; ++k) buf[0][k] = samples[2 * k], buf[1][k] = samples[2 * k + 1];
        }
        vorbis_analysis_wrote(&j.vd, (int)n);
        if (!oggDrain(j, out)) {
            if (out.failed) outputWriteError(out, err, errSize);
            else std::snprintf(err, errSize, "OGG: body encode failed");
            return false;
        }
        return true;
    }

    bool close(char* err, size_t errSize) override {
        vorbis_analysis_wrote(&j.vd, 0);
        if (!oggDrain(j, out)) {
            if (out.failed) outputWriteError(out, err, errSize);
            else std::snprintf(err, errSize, "OGG: final encode failed");
            return false;
        }
        if (!writePages(j, out, true)) {
            outputWriteError(out, err, errSize);
            return false;
        }
        return outputCommit(out, err, errSize);
    }
};

}  // namespace

std::unique_ptr<MixWriter> openOggWriter(const char* path, size_t, int sampleRate, const MixdownOptions& opts,
                                         char* err, size_t errSize) {
    Cover cover;
    if (!loadCover(opts, cover, err, errSize)) return nullptr;

    auto w = std::make_unique<OggWriter>();
    OggJob& j = w->j;
    OutputFile& out = w->out;
    w->channels = mixChannels(opts);
    if (vorbis_encode_init_vbr(&j.vi, w->channels, sampleRate, 0.4f) != 0) {
        std::snprintf(err, errSize, "OGG: vorbis_encode_init_vbr failed");
        return nullptr;
    }
    addTag(j.vc, "TITLE", opts.title);
    addTag(j.vc, "ARTIST", opts.artist);
    addTag(j.vc, "ALBUM", opts.album);
    addTag(j.vc, "GENRE", opts.genre);
    if (opts.year > 0) addTag(j.vc, "DATE", std::to_string(opts.year));
    addTag(j.vc, "COMMENT", opts.comment);
    if (cover.loaded) {
        std::vector<uint8_t> pic = flacPictureBody(cover);
        addTag(j.vc, "METADATA_BLOCK_PICTURE", base64Encode(pic.data(), pic.size()));
    }

    j.dspInit = vorbis_analysis_init(&j.vd, &j.vi) == 0;
    j.blockInit = j.dspInit && vorbis_block_init(&j.vd, &j.vb) == 0;
    if (!j.blockInit) {
        std::snprintf(err, errSize, "OGG: vorbis init failed");
        return nullptr;
    }
    j.streamInit = ogg_stream_init(&j.os, 0) == 0;
    if (!j.streamInit) {
        std::snprintf(err, errSize, "OGG: ogg_stream_init failed");
        return nullptr;
    }
    if (!outputOpen(out, path, "wb", err, errSize)) return nullptr;

    ogg_packet id, comments, books;
    vorbis_analysis_headerout(&j.vd, &j.vc, &id, &comments, &books);
    ogg_stream_packetin(&j.os, &id);
    ogg_stream_packetin(&j.os, &comments);
    ogg_stream_packetin(&j.os, &books);
    if (!writePages(j, out, true)) {
        outputWriteError(out, err, errSize);
        return nullptr;
    }
    w->blockSize = 4096;
    return w;
}

}  // namespace qd
