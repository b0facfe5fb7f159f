// MP3 writer through LAME: CBR 192 kbps, ID3 tags with album art, and the
// Info tag written back at the start so players know the exact length.
#include <lame/lame.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/output_file.h"

namespace qd {

namespace {

struct LameContext {
    lame_global_flags* gf = nullptr;
    ~LameContext() {
        if (gf) lame_close(gf);
    }
};

struct Mp3Writer : MixWriter {
    LameContext lame;
    OutputFile out;
    OutputGuard guard{out};
    std::vector<unsigned char> buf;

    bool writeOut(int bytes, char* err, size_t errSize) {
        if (bytes > 0 && !outputWrite(out, buf.data(), (size_t)bytes)) {
            std::snprintf(err, errSize, "MP3: write failed");
            return false;
        }
        return true;
    }

    bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) override {
        int r = channels == 2
                    ? lame_encode_buffer_interleaved_ieee_float(lame.gf, samples, (int)n, buf.data(), (int)buf.size())
                    : lame_encode_buffer_ieee_float(lame.gf, samples, nullptr, (int)n, buf.data(), (int)buf.size());
        if (r < 0) {
            std::snprintf(err, errSize, "MP3: encode failed (%d)", r);
            return false;
        }
        return writeOut(r, err, errSize);
    }

    bool close(char* err, size_t errSize) override {
        int r = lame_encode_flush(lame.gf, buf.data(), (int)buf.size());
        if (r < 0) {
            std::snprintf(err, errSize, "MP3: flush failed");
            return false;
        }
        if (!writeOut(r, err, errSize)) return false;
        r = (int)lame_get_id3v1_tag(lame.gf, buf.data(), buf.size());
        if (r > (int)buf.size() || !writeOut(r, err, errSize)) return false;
        if (std::fflush(out.fp) != 0) {
            outputWriteError(out, err, errSize);
            return false;
        }
        lame_mp3_tags_fid(lame.gf, out.fp);
        if (std::ferror(out.fp)) out.failed = true;
        return outputCommit(out, err, errSize);
    }
};

}  // namespace

std::unique_ptr<MixWriter> openMp3Writer(const char* path, size_t, int sampleRate, const MixdownOptions& opts,
                                         char* err, size_t errSize) {
    Cover cover;
    if (!loadCover(opts, cover, err, errSize)) return nullptr;

    auto w = std::make_unique<Mp3Writer>();
    w->lame.gf = lame_init();
    if (!w->lame.gf) {
        std::snprintf(err, errSize, "MP3: lame_init failed");
        return nullptr;
    }
    lame_global_flags* gf = w->lame.gf;
    id3tag_init(gf);
    if (!opts.title.empty()) id3tag_set_title(gf, opts.title.c_str());
    if (!opts.artist.empty()) id3tag_set_artist(gf, opts.artist.c_str());
    if (!opts.album.empty()) id3tag_set_album(gf, opts.album.c_str());
    if (!opts.genre.empty()) id3tag_set_genre(gf, opts.genre.c_str());
    if (opts.year > 0) id3tag_set_year(gf, std::to_string(opts.year).c_str());
    if (!opts.comment.empty()) id3tag_set_comment(gf, opts.comment.c_str());
    if (cover.loaded &&
        id3tag_set_albumart(gf, (const char*)cover.bytes.data(), cover.bytes.size()) != 0) {
        std::snprintf(err, errSize, "MP3: cover image rejected (too large?)");
        return nullptr;
    }

    lame_set_in_samplerate(gf, sampleRate);
    lame_set_out_samplerate(gf, sampleRate);
    w->channels = mixChannels(opts);
    lame_set_num_channels(gf, w->channels);
    lame_set_mode(gf, w->channels == 2 ? JOINT_STEREO : MONO);
    lame_set_quality(gf, 7);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, 192);
    lame_set_bWriteVbrTag(gf, 1);
    lame_set_write_id3tag_automatic(gf, 0);
    if (lame_init_params(gf) < 0) {
        std::snprintf(err, errSize, "MP3: lame_init_params failed");
        return nullptr;
    }

    // "w+b": the Info tag is written back at the end, which reads the file.
    if (!outputOpen(w->out, path, "w+b", err, errSize)) return nullptr;
    w->blockSize = 9216;
    // LAME's worst case for one call: 1.25 times the samples plus 7200 bytes.
    w->buf.resize(w->blockSize * 5 / 4 + 7200);
    // The tags are written here rather than by the encoder: LAME would pass the
    // ID3v2 tag, picture included, through its internal bitstream buffer, which a
    // cover of more than about 140 KB overflows.
    std::vector<unsigned char> tag(lame_get_id3v2_tag(gf, nullptr, 0));
    size_t n = tag.empty() ? 0 : lame_get_id3v2_tag(gf, tag.data(), tag.size());
    if (n > tag.size() || (n && !outputWrite(w->out, tag.data(), n))) {
        std::snprintf(err, errSize, "MP3: write failed");
        return nullptr;
    }
    return w;
}

}  // namespace qd
