// FLAC writer through libFLAC's stream encoder: level 8, Vorbis comments and a
// front-cover PICTURE block.
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/encoders.h"
#include "export/output_file.h"

namespace qd {

// Appends the encoder's bytes to the open file; a short write is fatal.
FLAC__StreamEncoderWriteStatus flacWriteCb(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t, uint32_t, void* clientData) {
    OutputFile* out = static_cast<OutputFile*>(clientData);
    return outputWrite(*out, buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                            : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

namespace {

void addComment(FLAC__StreamMetadata* vc, const char* name, const std::string& value) {
    if (value.empty()) return;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return;
    if (!FLAC__metadata_object_vorbiscomment_append_comment(vc, entry, /*copy=*/false)) free(entry.entry);
}

const char* stateText(const FLAC__StreamEncoder* enc) {
    return FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(enc)];
}

// Owns the encoder and its metadata objects for one call.
struct FlacJob {
    FLAC__StreamEncoder* enc = nullptr;
    std::vector<FLAC__StreamMetadata*> meta;
    ~FlacJob() {
        if (enc) FLAC__stream_encoder_delete(enc);
        for (FLAC__StreamMetadata* m : meta) FLAC__metadata_object_delete(m);
    }
};

}  // namespace

namespace {

struct FlacWriter : MixWriter {
    OutputFile out;  // declared first: the encoder may still write while it is torn down
    OutputGuard guard{out};
    FlacJob job;
    unsigned bits = 16;
    bool dither = false;
    uint32_t state = kDitherSeed;
    std::vector<FLAC__int32> block;

    bool encodeBlock(const float* samples, size_t n, char* err, size_t errSize) override {
        const float full = bits == 16 ? 32767.0f : 8388607.0f;
        const int limit = bits == 16 ? 32767 : 8388607;
        const size_t values = n * size_t(channels);
        block.resize(values);
        for (size_t k = 0; k < values; ++k) {
            float x = samples[k];
            x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            int v = dither ? ditheredStep(x, full, state) : (int)(x * full);
            block[k] = v > limit ? limit : v < -limit ? -limit : v;
        }
        if (!FLAC__stream_encoder_process_interleaved(job.enc, block.data(), (uint32_t)n)) {
            if (out.failed) outputWriteError(out, err, errSize);
            else std::snprintf(err, errSize, "FLAC encoder error: %s", stateText(job.enc));
            FLAC__stream_encoder_finish(job.enc);
            return false;
        }
        return true;
    }

    bool close(char* err, size_t errSize) override {
        if (!FLAC__stream_encoder_finish(job.enc)) {
            if (out.failed) outputWriteError(out, err, errSize);
            else std::snprintf(err, errSize, "FLAC finish error: %s", stateText(job.enc));
            return false;
        }
        return outputCommit(out, err, errSize);
    }
};

}  // namespace

std::unique_ptr<MixWriter> openFlacWriter(const char* path, size_t count, int sampleRate,
                                          const MixdownOptions& opts, char* err, size_t errSize) {
    Cover cover;
    if (!loadCover(opts, cover, err, errSize)) return nullptr;

    auto w = std::make_unique<FlacWriter>();
    FlacJob& job = w->job;
    job.enc = FLAC__stream_encoder_new();
    if (!job.enc) {
        std::snprintf(err, errSize, "FLAC: out of memory");
        return nullptr;
    }
    const unsigned bits = opts.bitDepth == 0 ? 16 : 24;
    w->channels = mixChannels(opts);
    FLAC__stream_encoder_set_channels(job.enc, unsigned(w->channels));
    FLAC__stream_encoder_set_bits_per_sample(job.enc, bits);
    FLAC__stream_encoder_set_sample_rate(job.enc, (uint32_t)sampleRate);
    FLAC__stream_encoder_set_total_samples_estimate(job.enc, count);
    FLAC__stream_encoder_set_compression_level(job.enc, 8);

    if (FLAC__StreamMetadata* vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT)) {
        addComment(vc, "TITLE", opts.title);
        addComment(vc, "ARTIST", opts.artist);
        addComment(vc, "ALBUM", opts.album);
        addComment(vc, "GENRE", opts.genre);
        if (opts.year > 0) addComment(vc, "DATE", std::to_string(opts.year));
        addComment(vc, "COMMENT", opts.comment);
        if (vc->data.vorbis_comment.num_comments > 0) job.meta.push_back(vc);
        else FLAC__metadata_object_delete(vc);
    }
    if (cover.loaded) {
        if (FLAC__StreamMetadata* pic = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE)) {
            pic->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
            bool ok = FLAC__metadata_object_picture_set_mime_type(pic, cover.mime.data(), true) &&
                      FLAC__metadata_object_picture_set_description(pic, (FLAC__byte*)"", true) &&
                      FLAC__metadata_object_picture_set_data(pic, cover.bytes.data(),
                                                             (FLAC__uint32)cover.bytes.size(), true);
            pic->data.picture.width = (FLAC__uint32)cover.width;
            pic->data.picture.height = (FLAC__uint32)cover.height;
            pic->data.picture.depth = (FLAC__uint32)cover.channels * 8;
            pic->data.picture.colors = 0;
            if (ok) job.meta.push_back(pic);
            else FLAC__metadata_object_delete(pic);
        }
    }
    if (!job.meta.empty())
        FLAC__stream_encoder_set_metadata(job.enc, job.meta.data(), (uint32_t)job.meta.size());

    OutputFile& out = w->out;
    if (!outputOpen(out, path, "wb", err, errSize)) return nullptr;
    FLAC__StreamEncoderInitStatus st =
        FLAC__stream_encoder_init_stream(job.enc, flacWriteCb, nullptr, nullptr, nullptr, &out);
    if (st != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        if (out.failed) outputWriteError(out, err, errSize);
        else std::snprintf(err, errSize, "FLAC init failed: %s", FLAC__StreamEncoderInitStatusString[st]);
        return nullptr;
    }
    w->blockSize = 8192;
    w->bits = bits;
    w->dither = opts.dither && bits == 16;
    return w;
}

}  // namespace qd
