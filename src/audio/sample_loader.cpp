// Decoding audio files into the sample pool: libsndfile for WAV and FLAC, libmpg123
// for MP3 (directly, so that its diagnostics can be silenced), libvorbisfile for
// Ogg Vorbis; mixed down to mono and resampled to 44100 Hz.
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

// The mono frames decoded so far and the file's native rate.
struct Decoded {
    std::vector<float> mono;
    unsigned rate = 0;
    bool rateRefused = false;  // the header's rate lies outside what we accept
};

// Rates a real file can have; a header claiming 1 Hz would make resampling
// produce 44100 samples for each one in the file.
constexpr unsigned kMinRate = 1000, kMaxRate = 768000;
bool refuseRate(Decoded& out) {
    out.rateRefused = out.rate < kMinRate || out.rate > kMaxRate;
    return out.rateRefused;
}

// Appends `frames` interleaved frames of `channels` values as their per-frame mean.
void appendMean(std::vector<float>& mono, const float* in, size_t frames, int channels) {
    size_t at = mono.size();
    mono.resize(at + frames);
    float* out = mono.data() + at;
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

// Reserves room for the frame count a decoder announces, bounded by what a file
// of this size can plausibly hold so that a lying header cannot claim gigabytes.
void reserveFrames(std::vector<float>& mono, long long announced, long long fileBytes) {
    if (announced <= 0) return;
    long long cap = fileBytes > 0 ? fileBytes * 16 + kBlockFrames : kBlockFrames;
    mono.reserve(size_t(std::min(announced, cap)));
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

bool decodeSndfile(const char* path, Decoder dec, Decoded& out) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path, SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0) return false;
    if (!containerMatches(dec, info.format)) return false;
    out.rate = unsigned(info.samplerate);
    if (refuseRate(out)) return false;
    reserveFrames(out.mono, info.frames, (long long)st.st_size);
    const int ch = info.channels;
    // Files with very many channels read fewer frames at a time.
    const sf_count_t blockFrames = ch <= 16 ? kBlockFrames : std::max<sf_count_t>(1, (1 << 20) / ch);
    std::vector<float> block(size_t(blockFrames) * size_t(ch));
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), block.data(), blockFrames);
        if (got <= 0) break;
        appendMean(out.mono, block.data(), size_t(got), ch);
    }
    return true;
}

struct Mpg123Closer {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

bool decodeMp3(const char* path, Decoded& out) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int e = 0;
    std::unique_ptr<mpg123_handle, Mpg123Closer> h(mpg123_new(nullptr, &e));
    if (!h) return false;
    // The decoder mixes stereo to mono itself, before its synthesis filter, so that
    // filter runs once per frame instead of once per channel; the result is the mean.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_MONO_MIX, 0);
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t nRates = 0;
    mpg123_rates(&rates, &nRates);
    for (size_t i = 0; i < nRates; ++i) mpg123_format(h.get(), rates[i], MPG123_MONO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(h.get(), path) != MPG123_OK) return false;
    long rate = 0;
    int ch = 0, enc = 0;
    if (mpg123_getformat(h.get(), &rate, &ch, &enc) != MPG123_OK || rate <= 0 || ch != 1) return false;
    if (enc != MPG123_ENC_FLOAT_32) return false;
    out.rate = unsigned(rate);
    if (refuseRate(out)) return false;
    reserveFrames(out.mono, (long long)mpg123_length(h.get()), (long long)st.st_size);
    std::vector<float> block(static_cast<size_t>(kBlockFrames));
    for (;;) {
        size_t bytes = 0;
        int r = mpg123_read(h.get(), block.data(), block.size() * sizeof(float), &bytes);
        const size_t frames = bytes / sizeof(float);
        out.mono.insert(out.mono.end(), block.data(), block.data() + frames);
        if (r == MPG123_NEW_FORMAT) continue;  // stereo and mono frames both come out mono
        if (r != MPG123_OK) break;
    }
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

// Reads at most `limit` frames (all when negative) from the reader's position,
// handing each block's per-frame channel mean to `put(values, count)`.
template <class Put>
long long readOggMeans(OggReader& r, long long limit, Put&& put) {
    long long done = 0;
    float means[kOggBlockFrames];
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
        const float div = float(ch);
        for (long i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c) sum += pcm[c][i];
            means[i] = sum / div;
        }
        put(means, size_t(got));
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

// Frames [from, from + count) of a one-link file, decoded by a reader of its own.
void decodeOggStretch(const char* path, long long from, long long count, float* dst, long long* got) {
    *got = -1;
    OggReader r;
    if (!r.open(path) || ov_pcm_seek(&r.vf, from) != 0) return;
    long long at = 0;
    *got = readOggMeans(r, count, [&](const float* v, size_t n) {
        std::copy(v, v + n, dst + at);
        at += (long long)n;
    });
}

// Long one-link files are split into stretches decoded side by side; a stretch that
// comes up short (a damaged file) sends the file back to a single pass.
bool canSplitOgg(OggReader& r, int parts) {
    const long long total = (long long)ov_pcm_total(&r.vf, -1);
    // The length comes from the last page; one that no file of this size could hold is not trusted.
    return parts > 1 && ov_seekable(&r.vf) && ov_streams(&r.vf) == 1 && total >= parts && total <= r.bytes * 256;
}

bool decodeOggParts(const char* path, OggReader& r, int parts, std::vector<float>& mono) {
    const long long total = (long long)ov_pcm_total(&r.vf, -1);
    mono.assign(size_t(total), 0.0f);
    std::vector<long long> from(size_t(parts) + 1), got(size_t(parts), -1);
    for (int p = 0; p <= parts; ++p) from[size_t(p)] = total * p / parts;
    {
        Workers w;
        for (int p = 1; p < parts; ++p)
            w.threads.emplace_back(decodeOggStretch, path, from[size_t(p)], from[size_t(p) + 1] - from[size_t(p)],
                                   mono.data() + from[size_t(p)], &got[size_t(p)]);
        long long at = 0;
        got[0] = readOggMeans(r, from[1], [&](const float* v, size_t n) {
            std::copy(v, v + n, mono.data() + at);
            at += (long long)n;
        });
    }
    for (int p = 0; p < parts; ++p)
        if (got[size_t(p)] != from[size_t(p) + 1] - from[size_t(p)]) return false;
    return true;
}

// How many stretches a file of `frames` at `rate` is decoded in: one per core, up to
// four, with at least ten seconds each.
int oggPartsFor(long long frames, long rate) {
    unsigned cores = std::thread::hardware_concurrency();
    long long bySize = rate > 0 ? frames / (10LL * rate) : 1;
    return int(std::max<long long>(1, std::min<long long>({(long long)cores, 4LL, bySize})));
}

bool decodeVorbis(const char* path, int parts, Decoded& out) {
    OggReader r;
    if (!r.open(path)) return false;
    vorbis_info* vi = ov_info(&r.vf, -1);
    if (!vi || vi->channels <= 0 || vi->rate <= 0) return false;
    out.rate = unsigned(vi->rate);
    if (refuseRate(out)) return false;
    if (parts < 0) parts = oggPartsFor((long long)ov_pcm_total(&r.vf, -1), vi->rate);
    if (canSplitOgg(r, parts)) {
        if (decodeOggParts(path, r, parts, out.mono)) return true;
        out.mono.clear();  // start again from the top in one pass
        if (ov_pcm_seek(&r.vf, 0) != 0) return false;
    }
    reserveFrames(out.mono, (long long)ov_pcm_total(&r.vf, -1), r.bytes);
    readOggMeans(r, -1, [&](const float* v, size_t n) { out.mono.insert(out.mono.end(), v, v + n); });
    return true;
}

}  // namespace

namespace {

// Value of the resampled signal at source position p (p >= 0).
inline float sampleAt(const float* x, size_t n, double p) {
    const size_t i = size_t(p);  // floor, p is never negative
    if (i >= n) return 0.0f;
    if (i + 1 == n) return x[i];
    const float f = float(p - double(i));
    return x[i] + (x[i + 1] - x[i]) * f;
}

size_t resampledLength(size_t n, double r) { return size_t(std::floor(double(n) / r)); }

}  // namespace

std::vector<float> resampleToPool(const std::vector<float>& x, unsigned nativeRate) {
    const double r = double(nativeRate) / double(kPoolRate);
    std::vector<float> y(resampledLength(x.size(), r));
    double p = 0;
    for (size_t k = 0; k < y.size(); ++k, p += r) y[k] = sampleAt(x.data(), x.size(), p);
    return y;
}

void resampleToPoolInPlace(std::vector<float>& x, unsigned nativeRate) {
    if (nativeRate <= kPoolRate) {
        x = resampleToPool(x, nativeRate);
        return;
    }
    // Going down in rate, output k reads source positions >= k only (the step is at
    // least 44101/44100 and the rounding of the sum stays far below that excess), so
    // each output can overwrite the source value it replaces.
    const double r = double(nativeRate) / double(kPoolRate);
    const size_t n = x.size(), outN = resampledLength(n, r);
    float* d = x.data();
    double p = 0;
    for (size_t k = 0; k < outN; ++k, p += r) d[k] = sampleAt(d, n, p);
    x.resize(outN);
}

bool decodeOggMono(const char* path, int parts, std::vector<float>& mono, unsigned& rate) {
    Decoded d;
    if (!decodeVorbis(path, std::max(1, parts), d)) return false;
    mono = std::move(d.mono);
    rate = d.rate;
    return true;
}

bool loadAudioFile(const char* path, Sample& out, char* err, size_t errSize) {
    if (err && errSize > 0) err[0] = 0;
    auto fail = [&](const char* fmt) {
        if (err && errSize > 0) std::snprintf(err, errSize, fmt, path ? path : "");
        return false;
    };
    Decoder dec = path ? decoderFor(path) : Decoder::None;
    if (dec == Decoder::None) return fail("Unsupported sample format");
    try {
        Decoded d;
        bool opened = dec == Decoder::Ogg   ? decodeVorbis(path, -1, d)
                      : dec == Decoder::Mp3 ? decodeMp3(path, d)
                                            : decodeSndfile(path, dec, d);
        if (!opened && d.rateRefused) {
            if (err && errSize > 0)
                std::snprintf(err, errSize, "Unsupported sample rate %u Hz in '%s' (1 kHz to 768 kHz)", d.rate, path);
            return false;
        }
        if (!opened || d.mono.empty()) return fail("Cannot open/decode '%s'");
        std::vector<float> data = std::move(d.mono);
        // A float file may hold NaN, infinities or absurd levels; none may reach the mix.
        for (float& v : data) v = std::isfinite(v) ? std::clamp(v, -16.0f, 16.0f) : 0.0f;
        if (d.rate != kPoolRate) resampleToPoolInPlace(data, d.rate);
        if (data.empty()) return fail("No audio data in '%s'");
        out.name = fileNameOf(path);
        out.path = path;
        out.rate = kPoolRate;
        out.data = std::move(data);
        Sample::buildMips(out);
        return true;
    } catch (const std::exception&) {  // allocation failure on a file too large to hold
        return fail("Cannot open/decode '%s'");
    }
}

}  // namespace qd
