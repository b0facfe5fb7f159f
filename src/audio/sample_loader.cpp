// Decoding audio files into the sample pool: libsndfile for WAV and FLAC, libmpg123
// for MP3 (directly, so that its diagnostics can be silenced), libvorbisfile for
// Ogg Vorbis; resampled to 44100 Hz (libsoxr, each channel) in the same pass, block
// by block, straight into the sample's buffers. A mono file gives a mono sample, a
// stereo file a stereo one; a file of more channels is mixed down to stereo: the
// left channel is the mean of its channels 1, 3, 5..., the right the mean of 2, 4, 6...
// (for 5.1 in the WAV order L R C LFE Ls Rs: left = (L + C + Ls) / 3, right =
// (R + LFE + Rs) / 3).
#include "audio/sample_loader.h"

#include <mpg123.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "model/paths.h"

namespace qd {

namespace {

constexpr sf_count_t kBlockFrames = 65536;
constexpr int kOggBlockFrames = 4096;

enum class Decoder { None, Wav, Flac, Mp3, Ogg };

Decoder decoderFor(const char* path) {
    static const struct {
        const char* ext;
        Decoder dec;
    } kExts[] = {{".wav", Decoder::Wav}, {".wave", Decoder::Wav}, {".flac", Decoder::Flac},
                 {".mp3", Decoder::Mp3}, {".ogg", Decoder::Ogg}};
    for (const auto& e : kExts)
        if (extIs(path, e.ext)) return e.dec;
    return Decoder::None;
}

// What a decoder produced: the pool samples, the file's native rate and how many
// source frames it decoded.
struct Decoded {
    std::vector<float> pool;   // the only channel, or the left
    std::vector<float> poolR;  // the right channel of a stereo sample; empty when mono
    unsigned rate = 0;
    long long frames = 0;
    bool rateRefused = false;  // the header's rate lies outside what we accept
};

// Rates a real file can have; a header claiming 1 Hz would make resampling
// produce 44100 samples for each one in the file.
constexpr unsigned kMinRate = 1000, kMaxRate = 768000;
bool refuseRate(Decoded& out) {
    out.rateRefused = out.rate < kMinRate || out.rate > kMaxRate;
    return out.rateRefused;
}

// Room for the outputs of the frame count a decoder announces, bounded by what a file
// of this size can plausibly hold so that a lying header cannot claim gigabytes.
void reserveFor(PoolStream& s, std::vector<float>& v, long long announced, long long fileBytes) {
    if (announced <= 0) return;
    long long cap = fileBytes > 0 ? fileBytes * 16 + kBlockFrames : kBlockFrames;
    // With a block's worth to spare: the room asked for per block is an upper bound.
    reserveHuge(v, s.lengthFor(std::min(announced, cap)) + s.window.size() + 2);
}

// Writes the per-frame mean of `frames` interleaved frames of `channels` values to `out`.
void meanOf(const float* in, size_t frames, int channels, float* out) {
    if (channels == 1) {
        std::copy(in, in + frames, out);
        return;
    }
    const float div = float(channels);
    for (size_t i = 0; i < frames; ++i, in += channels) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += in[c];
        out[i] = sum / div;
    }
}

// Splits `frames` interleaved frames of `channels` (2 or more) values into the left
// (mean of the channels at even places) and the right (odd places).
void splitInterleaved(const float* in, size_t frames, int channels, float* l, float* r) {
    if (channels == 2) {
        for (size_t i = 0; i < frames; ++i, in += 2) l[i] = in[0], r[i] = in[1];
        return;
    }
    const float dl = float((channels + 1) / 2), dr = float(channels / 2);
    for (size_t i = 0; i < frames; ++i, in += channels) {
        float a = 0, b = 0;
        for (int c = 0; c < channels; c += 2) a += in[c];
        for (int c = 1; c < channels; c += 2) b += in[c];
        l[i] = a / dl, r[i] = b / dr;
    }
}

// The same for planar channels.
void splitPlanar(float* const* pcm, size_t frames, int channels, float* l, float* r) {
    if (channels == 2) {
        std::copy(pcm[0], pcm[0] + frames, l);
        std::copy(pcm[1], pcm[1] + frames, r);
        return;
    }
    const float dl = float((channels + 1) / 2), dr = float(channels / 2);
    for (size_t i = 0; i < frames; ++i) {
        float a = 0, b = 0;
        for (int c = 0; c < channels; c += 2) a += pcm[c][i];
        for (int c = 1; c < channels; c += 2) b += pcm[c][i];
        l[i] = a / dl, r[i] = b / dr;
    }
}

long long fileSizeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? (long long)st.st_size : 0;
}

bool containerMatches(Decoder dec, int format) {
    int major = format & SF_FORMAT_TYPEMASK;
    switch (dec) {
        case Decoder::Wav:
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                   major == SF_FORMAT_W64;
        case Decoder::Flac: return major == SF_FORMAT_FLAC;
        default: return false;
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

bool decodeSndfile(const char* path, Decoder dec, bool mono, Decoded& out) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path, SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0) return false;
    if (!containerMatches(dec, info.format)) return false;
    out.rate = unsigned(info.samplerate);
    if (refuseRate(out)) return false;
    const int ch = info.channels;
    // Files with very many channels read fewer frames at a time.
    const sf_count_t blockFrames = ch <= 16 ? kBlockFrames : std::max<sf_count_t>(1, (1 << 20) / ch);
    PoolStream s(out.rate, false, size_t(blockFrames));
    reserveFor(s, out.pool, info.frames, (long long)st.st_size);
    s.writeInto(out.pool);
    std::unique_ptr<PoolStream> sr;
    if (ch > 1 && !mono) {
        sr = std::make_unique<PoolStream>(out.rate, false, size_t(blockFrames));
        reserveFor(*sr, out.poolR, info.frames, (long long)st.st_size);
        sr->writeInto(out.poolR);
    }
    std::vector<float> block(size_t(blockFrames) * size_t(ch));
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), block.data(), blockFrames);
        if (got <= 0) break;
        if (sr) {
            splitInterleaved(block.data(), size_t(got), ch, s.slot(size_t(got)), sr->slot(size_t(got)));
        } else {
            meanOf(block.data(), size_t(got), ch, s.slot(size_t(got)));
        }
        putPair(s, sr.get(), size_t(got));
    }
    s.finish();
    if (sr) sr->finish();
    out.frames = s.taken;
    return true;
}

struct Mpg123Closer {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

bool decodeMp3(const char* path, bool mono, Decoded& out) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int e = 0;
    std::unique_ptr<mpg123_handle, Mpg123Closer> h(mpg123_new(nullptr, &e));
    if (!h) return false;
    // Mixed to mono, the decoder takes the mean itself before its synthesis filter.
    mpg123_param(h.get(), MPG123_ADD_FLAGS,
                 MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | (mono ? MPG123_MONO_MIX : 0), 0);
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t nRates = 0;
    mpg123_rates(&rates, &nRates);
    for (size_t i = 0; i < nRates; ++i)
        mpg123_format(h.get(), rates[i], mono ? MPG123_MONO : MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(h.get(), path) != MPG123_OK) return false;
    long rate = 0;
    int ch = 0, enc = 0;
    if (mpg123_getformat(h.get(), &rate, &ch, &enc) != MPG123_OK || rate <= 0 || ch < 1 || ch > 2) return false;
    if (enc != MPG123_ENC_FLOAT_32) return false;
    out.rate = unsigned(rate);
    if (refuseRate(out)) return false;
    PoolStream s(out.rate);
    reserveFor(s, out.pool, (long long)mpg123_length(h.get()), (long long)st.st_size);
    s.writeInto(out.pool);
    if (ch == 1) {
        for (;;) {
            size_t bytes = 0;
            int r = mpg123_read(h.get(), s.slot(kBlockFrames), kBlockFrames * sizeof(float), &bytes);
            s.put(bytes / sizeof(float));
            if (r == MPG123_NEW_FORMAT) continue;  // a stereo frame in a mono file comes out mono
            if (r != MPG123_OK) break;
        }
    } else {
        // A stereo file: frames come interleaved and are split into the two streams
        // (the channel count is the first frame's).
        PoolStream sr(out.rate);
        reserveFor(sr, out.poolR, (long long)mpg123_length(h.get()), (long long)st.st_size);
        sr.writeInto(out.poolR);
        std::vector<float> block(size_t(kBlockFrames) * 2);
        for (;;) {
            size_t bytes = 0;
            int r = mpg123_read(h.get(), block.data(), block.size() * sizeof(float), &bytes);
            const size_t got = bytes / (2 * sizeof(float));
            splitInterleaved(block.data(), got, 2, s.slot(got), sr.slot(got));
            putPair(s, &sr, got);
            if (r == MPG123_NEW_FORMAT) continue;
            if (r != MPG123_OK) break;
        }
        sr.finish();
    }
    s.finish();
    out.frames = s.taken;
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// A file opened for vorbisfile; the decoder handle is cleared before the file closes.
struct OggReader {
    std::unique_ptr<FILE, FileCloser> file;
    OggVorbis_File vf{};
    bool isOpen = false;
    long long bytes = 0;

    bool open(const char* path) {
        struct stat st {};
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;  // no folders, pipes or devices
        file.reset(std::fopen(path, "rb"));
        if (!file) return false;
        bytes = fileSizeOf(fileno(file.get()));
        isOpen = ov_open_callbacks(file.get(), &vf, nullptr, 0, OV_CALLBACKS_NOCLOSE) == 0;
        return isOpen;
    }
    ~OggReader() {
        if (isOpen) ov_clear(&vf);
    }
};

// Hands at most `limit` frames (all when negative) from the reader's position to
// `s`, as per-frame channel means, or with `sr` the left to `s` and the right to
// `sr` (a mono link goes to both); returns how many.
long long readOggMeans(OggReader& r, long long limit, PoolStream& s, PoolStream* sr = nullptr) {
    long long done = 0;
    while (limit < 0 || done < limit) {
        float** pcm = nullptr;
        int link = 0;
        int want = limit < 0 ? kOggBlockFrames : int(std::min<long long>(kOggBlockFrames, limit - done));
        long got = ov_read_float(&r.vf, &pcm, want, &link);
        if (got == OV_HOLE) continue;  // a gap in the stream: decoding resumes after it
        if (got <= 0) break;
        // Each link of a chained stream has its own channel count.
        vorbis_info* li = ov_info(&r.vf, link);
        int ch = li ? li->channels : 0;
        if (ch <= 0) break;
        if (sr) {
            float* l = s.slot(size_t(got));
            float* rr = sr->slot(size_t(got));
            if (ch == 1) {
                std::copy(pcm[0], pcm[0] + got, l);
                std::copy(pcm[0], pcm[0] + got, rr);
            } else {
                splitPlanar(pcm, size_t(got), ch, l, rr);
            }
            putPair(s, sr, size_t(got));
            done += got;
            continue;
        }
        float* means = s.slot(size_t(got));
        if (ch == 1) {
            std::copy(pcm[0], pcm[0] + got, means);
        } else if (ch == 2) {  // the common case, in a loop the compiler vectorises
            const float* a = pcm[0];
            const float* b = pcm[1];
            for (long i = 0; i < got; ++i) {
                float sum = 0;
                sum += a[i];
                sum += b[i];
                means[i] = sum / 2.0f;
            }
        } else {
            const float div = float(ch);
            for (long i = 0; i < got; ++i) {
                float sum = 0;
                for (int c = 0; c < ch; ++c) sum += pcm[c][i];
                means[i] = sum / div;
            }
        }
        s.put(size_t(got));
        done += got;
    }
    return done;
}

// Joins the workers it holds whichever way the scope is left.
struct Workers {
    std::vector<std::thread> threads;
    ~Workers() {
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }
};

// One stretch of a split decode: source frames [from, to) and the outputs whose
// positions fall among them.
struct OggStretch {
    long long from = 0, to = 0, got = -1;
    bool last = false;
    long long firstOut = -1, endOut = -1;
};

// Decodes `st` into its share of `dst`: the outputs before `limit`, where the next
// stretch's begin. A stretch reads one frame past its end, the right neighbour of
// its last output, unless it ends the file; that frame is never written out, so
// no two stretches write the same place.
void decodeOggStretch(OggReader& r, OggStretch& st, PoolStream& s, float* dst, PoolStream* sr, float* dstR,
                      size_t limit) {
    if (ov_pcm_seek(&r.vf, st.from) != 0) return;
    s.startAt(st.from);
    if (sr) sr->startAt(st.from);
    if (s.next > (long long)limit) return;
    s.writeInto(dst + s.next, limit - size_t(s.next));
    if (sr) sr->writeInto(dstR + s.next, limit - size_t(s.next));
    st.firstOut = s.next;
    const long long want = st.to - st.from + (st.last ? 0 : 1);
    st.got = readOggMeans(r, want, s, sr) == want ? st.to - st.from : -1;
    if (st.last) {
        s.finish();
        if (sr) sr->finish();
    }
    st.endOut = s.next;
}

void decodeOggStretchAlone(const char* path, OggStretch* st, PoolStream* s, float* dst, PoolStream* sr,
                           float* dstR, size_t limit) {
    OggReader r;
    if (r.open(path)) decodeOggStretch(r, *st, *s, dst, sr, dstR, limit);
}

// Long one-link files are split into stretches decoded side by side; a stretch that
// comes up short (a damaged file) sends the file back to a single pass. Only frames
// kept at their rate split: a resampler's filter reaches back across a stretch's start.
bool canSplitOgg(OggReader& r, int parts, bool copies) {
    const long long total = (long long)ov_pcm_total(&r.vf, -1);
    // The length comes from the last page; one that no file of this size could hold is not trusted.
    return copies && parts > 1 && ov_seekable(&r.vf) && ov_streams(&r.vf) == 1 && total >= parts && total <= r.bytes * 256;
}

bool decodeOggParts(const char* path, OggReader& r, int parts, bool keepRate, bool stereo, Decoded& out) {
    const long long total = (long long)ov_pcm_total(&r.vf, -1);
    std::vector<OggStretch> st(static_cast<size_t>(parts));
    std::vector<PoolStream> streams, streamsR;
    for (int p = 0; p < parts; ++p) {
        st[size_t(p)].from = total * p / parts;
        st[size_t(p)].to = total * (p + 1) / parts;
        streams.emplace_back(out.rate, keepRate, size_t(kOggBlockFrames));
        if (stereo) streamsR.emplace_back(out.rate, keepRate, size_t(kOggBlockFrames));
    }
    st.back().last = true;
    const size_t size = streams[0].lengthFor(total);
    std::vector<size_t> limit(st.size(), size);  // where each stretch's outputs end
    for (size_t p = 0; p + 1 < st.size(); ++p) {
        PoolStream probe(out.rate, keepRate, 1);
        probe.startAt(st[p + 1].from);
        limit[p] = size_t(std::clamp<long long>(probe.next, 0, (long long)size));
    }
    reserveHuge(out.pool, size);
    out.pool.resize(size);
    if (stereo) {
        reserveHuge(out.poolR, size);
        out.poolR.resize(size);
    }
    float* dstR = stereo ? out.poolR.data() : nullptr;
    {
        Workers w;
        for (size_t p = 1; p < st.size(); ++p)
            w.threads.emplace_back(decodeOggStretchAlone, path, &st[p], &streams[p], out.pool.data(),
                                   stereo ? &streamsR[p] : nullptr, dstR, limit[p]);
        decodeOggStretch(r, st[0], streams[0], out.pool.data(), stereo ? &streamsR[0] : nullptr, dstR, limit[0]);
    }
    // The stretches' outputs must tile the whole range.
    long long at = 0;
    for (const OggStretch& s : st) {
        if (s.got != s.to - s.from || s.firstOut != at) return false;
        at = s.endOut;
    }
    out.frames = total;
    return at == (long long)size;
}

// How many stretches a file of `frames` at `rate` is decoded in: one per core, up to
// four, with at least ten seconds each.
int oggPartsFor(long long frames, long rate) {
    unsigned cores = std::thread::hardware_concurrency();
    long long bySize = rate > 0 ? frames / (10LL * rate) : 1;
    return int(std::max<long long>(1, std::min<long long>({(long long)cores, 4LL, bySize})));
}

// `mono`: every channel's mean into `pool` (else a file of two channels or more is stereo).
bool decodeVorbis(const char* path, int parts, bool keepRate, bool mono, Decoded& out) {
    OggReader r;
    if (!r.open(path)) return false;
    vorbis_info* vi = ov_info(&r.vf, -1);
    if (!vi || vi->channels <= 0 || vi->rate <= 0) return false;
    out.rate = unsigned(vi->rate);
    if (refuseRate(out)) return false;
    const bool stereo = !mono && vi->channels > 1;
    if (parts < 0) parts = oggPartsFor((long long)ov_pcm_total(&r.vf, -1), vi->rate);
    if (canSplitOgg(r, parts, keepRate || out.rate == kPoolRate)) {
        if (decodeOggParts(path, r, parts, keepRate, stereo, out)) return true;
        out.pool.clear();  // start again from the top in one pass
        out.poolR.clear();
        out.frames = 0;
        if (ov_pcm_seek(&r.vf, 0) != 0) return false;
    }
    PoolStream s(out.rate, keepRate, size_t(kOggBlockFrames));
    reserveFor(s, out.pool, (long long)ov_pcm_total(&r.vf, -1), r.bytes);
    s.writeInto(out.pool);
    std::unique_ptr<PoolStream> sr;
    if (stereo) {
        sr = std::make_unique<PoolStream>(out.rate, keepRate, size_t(kOggBlockFrames));
        reserveFor(*sr, out.poolR, (long long)ov_pcm_total(&r.vf, -1), r.bytes);
        sr->writeInto(out.poolR);
    }
    readOggMeans(r, -1, s, sr.get());
    s.finish();
    if (sr) sr->finish();
    out.frames = s.taken;
    return true;
}

}  // namespace

bool decodeOggMono(const char* path, int parts, bool toPool, std::vector<float>& out, unsigned& rate) {
    Decoded d;
    if (!decodeVorbis(path, std::max(1, parts), !toPool, true, d)) return false;
    out = std::move(d.pool);
    rate = d.rate;
    return true;
}

bool loadAudioFile(const char* path, Sample& out, char* err, size_t errSize, bool mono) {
    if (err && errSize > 0) err[0] = 0;
    auto fail = [&](const char* fmt) {
        if (err && errSize > 0) std::snprintf(err, errSize, fmt, path ? path : "");
        return false;
    };
    Decoder dec = path ? decoderFor(path) : Decoder::None;
    if (dec == Decoder::None) return fail("Unsupported sample format");
    try {
        Decoded d;
        bool opened = dec == Decoder::Ogg   ? decodeVorbis(path, -1, false, mono, d)
                      : dec == Decoder::Mp3 ? decodeMp3(path, mono, d)
                                            : decodeSndfile(path, dec, mono, d);
        if (!opened && d.rateRefused) {
            if (err && errSize > 0)
                std::snprintf(err, errSize, "Unsupported sample rate %u Hz in '%s' (1 kHz to 768 kHz)", d.rate, path);
            return false;
        }
        if (!opened || d.frames == 0) return fail("Cannot open/decode '%s'");
        if (d.pool.empty()) return fail("No audio data in '%s'");
        std::vector<float> data = std::move(d.pool);
        out.name = fileNameOf(path);
        out.path = absolutePath(path);  // saved later relative to the project's folder
        out.rate = kPoolRate;
        out.data = std::move(data);
        out.right = std::move(d.poolR);
        if (!out.right.empty() && out.right.size() != out.data.size()) out.right.resize(out.data.size());
        Sample::buildMips(out);
        return true;
    } catch (const std::exception&) {  // allocation failure on a file too large to hold
        return fail("Cannot open/decode '%s'");
    }
}

}  // namespace qd
