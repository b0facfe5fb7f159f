#include "instruments/sf_voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qd {

namespace {

// Frames between updates of pitch and filter from the modulation envelope.
constexpr int kControlFrames = 32;
// The volume envelope's decay and release times are those of a fall over the
// 96 dB of 16-bit samples (as other players read the format); a layer that falls
// that far has ended.
constexpr double kEnvelopeDb = 96.0;
const float kSilence = float(std::pow(10.0, -kEnvelopeDb / 20.0));
constexpr double kCutSec = 0.008;
constexpr double kAttenuationScale = 0.4;  // an exclusive-class cut fades this fast

int64_t framesOf(int timecents, int sampleRate) {
    const double sec = std::exp2(double(std::clamp(timecents, -12000, 8000)) / 1200.0);
    return std::max<int64_t>(int64_t(std::lround(sec * sampleRate)), 0);
}

// Timecents of a hold or decay scaled by the key: `perKey` timecents per key below 60.
int keyScaled(int tc, int perKey, int key) { return tc + perKey * (60 - key); }

void envInit(SfEnvelope& e, const SfShape& s, bool volume, int key, int sr) {
    if (volume) {
        e.delay = framesOf(s.volDelay, sr);
        e.attack = framesOf(s.volAttack, sr);
        e.hold = framesOf(keyScaled(s.volHold, s.keyToVolHold, key), sr);
        e.decay = framesOf(keyScaled(s.volDecay, s.keyToVolDecay, key), sr);
        e.release = framesOf(s.volRelease, sr);
        e.sustain = float(std::pow(10.0, -double(s.volSustain) / 200.0));
    } else {
        e.delay = framesOf(s.modDelay, sr);
        e.attack = framesOf(s.modAttack, sr);
        e.hold = framesOf(keyScaled(s.modHold, s.keyToModHold, key), sr);
        e.decay = framesOf(keyScaled(s.modDecay, s.keyToModDecay, key), sr);
        e.release = framesOf(s.modRelease, sr);
        e.sustain = 1.0f - float(s.modSustain) / 1000.0f;
    }
    e.stage = 0;
    e.left = e.delay;
    e.level = 0;
}

// Enters stage `stage` (and those after it that take no time).
void envEnter(SfEnvelope& e, int stage, bool volume) {
    for (;;) {
        e.stage = stage;
        switch (stage) {
            case 0:
                e.left = e.delay;
                e.level = 0;
                if (e.left > 0) return;
                stage = 1;
                break;
            case 1:
                e.left = e.attack;
                e.step = e.attack > 0 ? (1.0f - e.level) / float(e.attack) : 0;
                if (e.left > 0) return;
                e.level = 1;
                stage = 2;
                break;
            case 2:
                e.level = 1;
                e.left = e.hold;
                if (e.left > 0) return;
                stage = 3;
                break;
            case 3:
                // Volume falls 96 dB in the decay time (in dB, linearly), modulation
                // from 1 to 0 (linearly); both stop at the sustain level.
                if (e.decay <= 0 || e.level <= e.sustain) {
                    e.level = std::min(e.level, e.sustain);
                    stage = 4;
                    break;
                }
                e.step = volume ? float(std::pow(10.0, -kEnvelopeDb / 20.0 / double(e.decay))) : -1.0f / float(e.decay);
                e.stepRun = float(std::pow(double(e.step), kControlFrames));
                e.left = INT64_MAX;
                return;
            case 4:
                e.left = INT64_MAX;
                if (volume && e.level <= kSilence) stage = 6;  // a sustain of -96 dB or less ends the note
                else return;
                break;
            case 5:
                if (e.release <= 0 || e.level <= (volume ? e.floor : 0.0f)) {
                    stage = 6;
                    break;
                }
                e.step = volume ? float(std::pow(10.0, -kEnvelopeDb / 20.0 / double(e.release))) : -1.0f / float(e.release);
                e.stepRun = float(std::pow(double(e.step), kControlFrames));
                e.left = INT64_MAX;
                return;
            default:
                e.stage = 6;
                e.level = 0;
                e.left = INT64_MAX;
                return;
        }
    }
}

// One frame of an envelope; returns its level for this frame.
inline float envTick(SfEnvelope& e, bool volume) {
    const float out = e.level;
    switch (e.stage) {
        case 0:
        case 2:
            if (--e.left <= 0) envEnter(e, e.stage + 1, volume);
            break;
        case 1:
            e.level += e.step;
            if (--e.left <= 0) envEnter(e, 2, volume);
            break;
        case 3:
            if (volume) e.level *= e.step;
            else e.level += e.step;
            if (e.level <= e.sustain) {
                e.level = e.sustain;
                envEnter(e, 4, volume);
            }
            break;
        case 5:
            if (volume) e.level *= e.step;
            else e.level += e.step;
            if (e.level <= (volume ? e.floor : 0.0f)) envEnter(e, 6, volume);
            break;
        default:
            break;
    }
    return out;
}

void setFilter(SfLayer& l, double cents, int sr) {
    const double fc = 8.176 * std::exp2(std::clamp(cents, 1500.0, 13500.0) / 1200.0);
    const SfShape& s = l.region->shape;
    // Open wide without resonance: nothing to filter.
    if (fc >= 0.45 * sr) {
        if (s.filterQ == 0 || fc >= 0.49 * sr) {
            l.filtered = false;
            return;
        }
    }
    const double w = 2.0 * M_PI * std::min(fc, 0.49 * sr) / sr;
    const double q = std::sqrt(0.5) * (s.filterQ == 0 ? 1.0 : std::pow(10.0, double(s.filterQ) / 200.0));
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    l.b0 = float((1.0 - c) / 2.0 / a0);
    l.b1 = float((1.0 - c) / a0);
    l.b2 = l.b0;
    l.a1 = float(-2.0 * c / a0);
    l.a2 = float((1.0 - alpha) / a0);
    l.filtered = true;
}

// A triangle LFO `frame` frames into the note: 0 until its delay has passed, then up
// to 1 a quarter period later, down to -1, and so on.
double lfoValue(int delayTc, int freqCents, int64_t frame, int sr) {
    const double t = double(frame) / sr - std::exp2(double(delayTc) / 1200.0);
    if (t <= 0) return 0;
    const double phase = t * 8.176 * std::exp2(double(freqCents) / 1200.0);
    const double f = phase - std::floor(phase);
    return f < 0.25 ? 4 * f : f < 0.75 ? 2 - 4 * f : 4 * f - 4;
}

// Pitch, filter and volume from the modulation envelope's level `m` and the LFOs
// at `frame` frames into the note.
void control(SfLayer& l, float m, int64_t frame, int sr) {
    const SfShape& s = l.region->shape;
    // Without LFOs the same level gives the same pitch, cutoff and volume (the
    // envelope holds still in its delay, hold and sustain): nothing to compute.
    const bool modLfoMoves = s.modLfoToPitch != 0 || s.modLfoToFilterFc != 0 || s.modLfoToVolume != 0;
    const bool vibLfoMoves = s.vibLfoToPitch != 0;
    if (!modLfoMoves && !vibLfoMoves && m == l.controlLevel) return;
    l.controlLevel = m;
    const double modLfo = modLfoMoves ? lfoValue(s.modLfoDelay, s.modLfoFreq, frame, sr) : 0.0;
    const double vibLfo = vibLfoMoves ? lfoValue(s.vibLfoDelay, s.vibLfoFreq, frame, sr) : 0.0;
    const double pitchCents =
        double(s.modEnvToPitch) * m + double(s.modLfoToPitch) * modLfo + double(s.vibLfoToPitch) * vibLfo;
    l.step = pitchCents != 0 ? l.baseStep * std::exp2(pitchCents / 1200.0) : l.baseStep;
    // Tunings of a damaged bank can ask for any ratio: it stays finite and positive.
    l.step = std::isfinite(l.step) ? std::clamp(l.step, 1e-6, 65536.0) : 1.0;
    // The LFO only ever attenuates: the half of its swing that would raise the volume
    // leaves it as it is (as on the format's hardware and in other players).
    if (s.modLfoToVolume != 0)
        l.lfoGain = float(std::pow(10.0, std::min(0.0, double(s.modLfoToVolume) * modLfo) / 200.0));
    if (s.modEnvToFilterFc != 0 || s.modLfoToFilterFc != 0 || l.filtered || s.filterFc < 13500) {
        const double cents = double(s.filterFc) + double(s.modEnvToFilterFc) * m + double(s.modLfoToFilterFc) * modLfo;
        if (cents != l.filterCents) setFilter(l, cents, sr);  // the same cutoff gives the same coefficients
        l.filterCents = cents;
    }
}

// The modulation envelope's value: its attack is convex (the curve that, applied
// to cents, rises at once and then slows, reaching half the peak after 1/16 of
// the attack time), the other stages as their level says. The attack's level
// is the linear fraction of it that has passed.
float modValue(const SfEnvelope& e) {
    if (e.stage != 1) return e.level;
    if (e.level <= 0.0f) return 0.0f;
    return std::max(0.0f, 1.0f + float(40.0 / 96.0) * std::log10(std::min(e.level, 1.0f)));
}

// The modulation envelope `n` frames on: the values n calls of envTick reach,
// taken a stage at a time (it is only read at control updates and the release).
void envAdvance(SfEnvelope& e, int64_t n) {
    while (n > 0) {
        switch (e.stage) {
            case 0:
            case 2:
                if (e.left > n) {
                    e.left -= n;
                    return;
                }
                n -= std::max<int64_t>(e.left, 1);
                envEnter(e, e.stage + 1, false);
                break;
            case 1:
                if (e.left > n) {
                    e.level += e.step * float(n);
                    e.left -= n;
                    return;
                }
                n -= std::max<int64_t>(e.left, 1);
                envEnter(e, 2, false);
                break;
            case 3:
            case 5: {
                const float stop = e.stage == 3 ? e.sustain : 0.0f;
                // Frames until the level reaches its stop (the step is negative).
                const double frames = e.step < 0 ? std::ceil(double(e.level - stop) / -double(e.step)) : double(INT64_MAX);
                if (frames > double(n)) {
                    e.level += e.step * float(n);
                    return;
                }
                n -= std::max<int64_t>(int64_t(frames), 1);
                if (e.stage == 3) {
                    e.level = e.sustain;
                    envEnter(e, 4, false);
                } else {
                    envEnter(e, 6, false);
                }
                break;
            }
            default:
                return;
        }
    }
}

// The pool value at index j: inside the loop while it loops, silence past the end.
inline float at(const float* pool, const SfRegion& r, bool looping, int64_t j) {
    if (looping && j >= int64_t(r.loopEnd)) {
        const int64_t len = int64_t(r.loopEnd) - int64_t(r.loopStart);
        j = int64_t(r.loopStart) + (j - int64_t(r.loopStart)) % len;
    }
    if (j < int64_t(r.start)) j = r.start;
    if (j >= int64_t(r.end)) return 0.0f;
    return pool[j];
}

// The positions of a run's frames, those `pos += step` reaches frame by frame,
// into out; returns the position after the run. While every sum stays below the
// next power of two, each addition rounds the step to the same multiple of the
// position's last bit, so pos + k * rounded step is exact and equals them.
double runPositions(double pos, double step, int run, double* out) {
    const uint64_t bits = std::bit_cast<uint64_t>(pos);
    const uint64_t e = bits >> 52;  // pos >= 1: positive and normal
    const double top = std::bit_cast<double>((e + 1) << 52);
    const double ulp = std::bit_cast<double>((e - 52) << 52);
    const double q = step / ulp;  // exact: a power of two apart
    const double two52 = 4503599627370496.0;
    const double r = q < two52 ? (q + two52) - two52 : q;  // to nearest, ties to even
    if (e > 52 && std::fabs(q - r) != 0.5) {
        const double stepRounded = r * ulp;
        if (pos + double(run) * stepRounded + step < top) {
            for (int k = 0; k < run; ++k) out[k] = pos + double(k) * stepRounded;
            return pos + double(run) * stepRounded;
        }
    }
    for (int k = 0; k < run; ++k) {  // a tie, or a power of two on the way
        out[k] = pos;
        pos += step;
    }
    return pos;
}

// The 4-point cubic (Catmull-Rom) through x0..x3 at x in [0, 1) between x1 and x2.
inline float cubic(float x0, float x1, float x2, float x3, float x) {
    const float c1 = 0.5f * (x2 - x0), c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
    return ((c3 * x + c2) * x + c1) * x + x1;
}

// The cubic through the neighbours of p[0].
inline float cubic(const float* p, float x) { return cubic(p[-1], p[0], p[1], p[2], x); }

#if defined(__x86_64__)
// The cubic of cubic() on vectors x0..x3 of each frame's neighbours and x of
// their fractions, four or eight frames at once, into P.
#define QD_CUBIC_TRANSPOSED(P, MUL, ADD, SUB, SET1)                                                         \
    do {                                                                                                    \
        const auto half = SET1(0.5f);                                                                       \
        const auto c1 = MUL(half, SUB(x2, x0));                                                             \
        const auto c2 = SUB(ADD(SUB(x0, MUL(SET1(2.5f), x1)), MUL(SET1(2.0f), x2)), MUL(half, x3));         \
        const auto c3 = ADD(MUL(half, SUB(x3, x0)), MUL(SET1(1.5f), SUB(x1, x2)));                          \
        P = ADD(MUL(ADD(MUL(ADD(MUL(c3, x), c2), x), c1), x), x1);                                          \
    } while (0)
#endif

// The cubic at each of `run` positions from the k-th (all inside the pool, with a
// neighbour before and two after) into y.
void interpolateScalar(const float* pool, const double* pos, int run, float* y, int k) {
    for (; k < run; ++k) {
        const int64_t j = int64_t(pos[k]);
        y[k] = cubic(pool + j, float(pos[k] - double(j)));
    }
}

#if defined(__x86_64__)
// Four frames at a time with SSE2 (there on every x86-64), by the same
// operations in the same order as cubic(): the same values.
void interpolateSse2(const float* pool, const double* pos, int run, float* y) {
    int k = 0;
    for (; k + 4 <= run; k += 4) {
        const __m128d p01 = _mm_loadu_pd(pos + k), p23 = _mm_loadu_pd(pos + k + 2);
        const __m128i j01 = _mm_cvttpd_epi32(p01), j23 = _mm_cvttpd_epi32(p23);
        const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(j01))),
                                       _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(j23))));
        __m128 x0 = _mm_loadu_ps(pool + _mm_cvtsi128_si32(j01) - 1);
        __m128 x1 = _mm_loadu_ps(pool + _mm_cvtsi128_si32(_mm_shuffle_epi32(j01, 1)) - 1);
        __m128 x2 = _mm_loadu_ps(pool + _mm_cvtsi128_si32(j23) - 1);
        __m128 x3 = _mm_loadu_ps(pool + _mm_cvtsi128_si32(_mm_shuffle_epi32(j23, 1)) - 1);
        _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
        __m128 v;
        QD_CUBIC_TRANSPOSED(v, _mm_mul_ps, _mm_add_ps, _mm_sub_ps, _mm_set1_ps);
        _mm_storeu_ps(y + k, v);
    }
    interpolateScalar(pool, pos, run, y, k);
}

// The neighbours of pool[a] in the low half, those of pool[b] in the high half.
__attribute__((target("avx2"))) inline __m256 rowPair(const float* pool, int32_t a, int32_t b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(pool + a - 1)), _mm_loadu_ps(pool + b - 1), 1);
}

// Eight frames at a time where the processor has AVX2 (no FMA: the same roundings).
__attribute__((target("avx2"))) void interpolateAvx2(const float* pool, const double* pos, int run, float* y) {
    int k = 0;
    for (; k + 8 <= run; k += 8) {
        const __m256d pa = _mm256_loadu_pd(pos + k), pb = _mm256_loadu_pd(pos + k + 4);
        const __m128i ja = _mm256_cvttpd_epi32(pa), jb = _mm256_cvttpd_epi32(pb);
        const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(pa, _mm256_cvtepi32_pd(ja)))),
                                              _mm256_cvtpd_ps(_mm256_sub_pd(pb, _mm256_cvtepi32_pd(jb))), 1);
        alignas(16) int32_t j[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(j), ja);
        _mm_store_si128(reinterpret_cast<__m128i*>(j + 4), jb);
        const __m256 r0 = rowPair(pool, j[0], j[4]), r1 = rowPair(pool, j[1], j[5]);
        const __m256 r2 = rowPair(pool, j[2], j[6]), r3 = rowPair(pool, j[3], j[7]);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 x0 = _mm256_shuffle_ps(t0, t2, 0x44), x1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const __m256 x2 = _mm256_shuffle_ps(t1, t3, 0x44), x3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        __m256 v;
        QD_CUBIC_TRANSPOSED(v, _mm256_mul_ps, _mm256_add_ps, _mm256_sub_ps, _mm256_set1_ps);
        _mm256_storeu_ps(y + k, v);
    }
    interpolateScalar(pool, pos, run, y, k);
}
#undef QD_CUBIC_TRANSPOSED

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The cubic at each of `run` increasing positions into y.
void interpolate(const float* pool, const double* pos, int run, float* y) {
#if defined(__x86_64__)
    if (run > 0 && pos[run - 1] < 2147483600.0) {  // indices in 32 bits
        if (kHasAvx2) interpolateAvx2(pool, pos, run, y);
        else interpolateSse2(pool, pos, run, y);
        return;
    }
#endif
    interpolateScalar(pool, pos, run, y, 0);
}

// One frame of the low-pass biquad (transposed direct form II). z1's update is
// written with c1 = b1 - a1 * b0, which folds in what the output adds to it, so
// that each frame waits for one product and one sum of the frame before.
inline float lowPassFrame(float b0, float c1, float b2, float a1, float a2, float& z1, float& z2, float x) {
    const float o = b0 * x + z1;
    z1 = (c1 * x + z2) - a1 * z1;
    z2 = b2 * x - a2 * o;
    return o;
}

bool hasLoop(const SfRegion& r) { return r.loopStart < r.loopEnd && r.loopEnd <= r.end; }

// True when `run` frames from now read only inside [start, fastEnd) without
// wrapping or ending, and the volume envelope stays in its stage throughout.
bool steadyRun(const SfLayer& l, const SfRegion& r, int64_t fastEnd, int run) {
    if (!(l.pos >= double(r.start) + 1.0)) return false;
    const double last = l.pos + l.step * double(run);  // beyond the last position read
    if (!(last + 3.0 < double(fastEnd))) return false;
    const SfEnvelope& e = l.vol;
    switch (e.stage) {
        case 0:
        case 1:
        case 2:
            return e.left > run;
        case 4:
            return true;
        case 3:
        case 5: {
            const float stop = e.stage == 3 ? e.sustain : e.floor;
            // The level falls by step^run over the run; the margin covers the rounding
            // of the frame-by-frame product, so the answer is never wrong.
            const double fall = run == kControlFrames ? double(e.stepRun) : std::pow(double(e.step), run);
            return double(e.level) * fall > double(stop) * 1.001;
        }
        default:
            return false;
    }
}

// The volume envelope's level at each frame of a run that keeps its stage, as
// envTick gives it (a step added in the attack, multiplied in the decay and
// release); the envelope is left after the run.
void levels(SfEnvelope& e, int run, float* amp) {
    float a = e.level;
    if (e.stage == 1) {
        for (int k = 0; k < run; ++k, a += e.step) amp[k] = a;
    } else if (e.stage == 3 || e.stage == 5) {
        for (int k = 0; k < run; ++k, a *= e.step) amp[k] = a;
    } else {
        for (int k = 0; k < run; ++k) amp[k] = a;
    }
    e.level = a;
    if (e.stage <= 2) e.left -= run;
}

}  // namespace

void sfLayerLowPass(SfLayer& l, float* y, int frames) {
    // Locals, so that the filter's memory stays in registers.
    const float b0 = l.b0, c1 = l.b1 - l.a1 * l.b0, b2 = l.b2, a1 = l.a1, a2 = l.a2;
    float z1 = l.z1, z2 = l.z2;
    for (int k = 0; k < frames; ++k) y[k] = lowPassFrame(b0, c1, b2, a1, a2, z1, z2, y[k]);
    l.z1 = z1;
    l.z2 = z2;
}

void sfVoiceStart(SfVoice& v, const SoundFont& bank, int preset, int key, int velocity, int sampleRate) {
    v = SfVoice{};
    v.key = std::clamp(key, 0, 127);
    v.sampleRate = std::max(sampleRate, 1);
    v.pool = bank.samples.empty() ? nullptr : bank.samples.data();
    v.poolSize = bank.samples.size();
    velocity = std::clamp(velocity, 1, 127);
    // Velocity to attenuation, the format's default modulator: 960 cB on a concave curve.
    const double velocityCb = std::min(960.0, 400.0 * std::log10(127.0 / velocity));
    for (const SfRegion& r : bank.regions) {
        if (v.count == kSfMaxLayers) break;
        if (preset != -1 && r.presetIndex != preset) continue;
        if (key < r.keyLo || key > r.keyHi || velocity < r.velLo || velocity > r.velHi) continue;
        if (r.end > v.poolSize || r.start >= r.end) continue;
        SfLayer& l = v.layers[v.count++];
        l = SfLayer{};
        l.region = &r;
        l.pos = r.start;
        l.baseStep = double(sf2Step(r, v.key, v.sampleRate));
        l.step = l.baseStep;
        const int mode = r.shape.sampleModes;
        l.looping = (mode == 1 || mode == 3) && hasLoop(r);
        // The bank's attenuation counts 0.4 cB per unit, as on the hardware the format
        // was made for and in other players, so that layers keep the balance their
        // banks were voiced with.
        // The filter's resonance lowers its pass band by half the resonance (the format's
        // filter: its peak stands the resonance above that DC gain), open or not.
        const double resonanceCb = 0.5 * double(r.shape.filterQ);
        l.gain = float(std::pow(10.0, -(kAttenuationScale * double(r.shape.attenuation) + velocityCb + resonanceCb) / 200.0));
        const double pan = (double(r.shape.pan) / 1000.0 + 0.5) * M_PI / 2.0;
        l.panLeft = float(std::cos(pan));
        l.panRight = float(std::sin(pan));
        // The mono mix is the two channels' average, scaled so that a centred layer keeps its level.
        l.mono = (l.panLeft + l.panRight) / float(2.0 * std::sqrt(0.5));
        envInit(l.vol, r.shape, true, v.key, v.sampleRate);
        envInit(l.mod, r.shape, false, v.key, v.sampleRate);
        // A release ends where the layer, at its own level, is 96 dB under full scale.
        l.vol.floor = std::min(kSilence / std::max(l.gain * kSfNoteGain, 1e-30f), 0.5f);
        envEnter(l.vol, 0, true);
        envEnter(l.mod, 0, false);
        control(l, modValue(l.mod), 0, v.sampleRate);
    }
}

void sfVoiceNoteOff(SfVoice& v, int64_t frame) { v.offAt = std::max<int64_t>(frame, v.frame); }

static void release(SfVoice& v) {
    v.released = true;
    for (int i = 0; i < v.count; ++i) {
        SfLayer& l = v.layers[i];
        if (l.vol.stage < 5) envEnter(l.vol, 5, true);
        envAdvance(l.mod, l.modPending);  // where it stands at the note-off
        l.modPending = 0;
        l.mod.level = modValue(l.mod);  // a release during the attack falls from the curve's value
        if (l.mod.stage < 5) envEnter(l.mod, 5, false);
        if (l.region->shape.sampleModes == 3) l.looping = false;  // on to the sample's end
    }
}

void sfVoiceCut(SfVoice& v) {
    release(v);
    for (int i = 0; i < v.count; ++i) {
        SfEnvelope& e = v.layers[i].vol;
        if (e.stage == 6) continue;
        e.release = std::min<int64_t>(e.release, int64_t(kCutSec * v.sampleRate));
        envEnter(e, 5, true);
    }
}

int sfVoiceExclusiveClass(const SfVoice& v) {
    for (int i = 0; i < v.count; ++i)
        if (v.layers[i].region->shape.exclusiveClass != 0) return v.layers[i].region->shape.exclusiveClass;
    return 0;
}

bool sfVoiceFinished(const SfVoice& v) {
    for (int i = 0; i < v.count; ++i)
        if (!v.layers[i].done) return false;
    return true;
}

int sfVoiceRender(SfVoice& v, float* out, int frames, float gain) {
    int sounded = 0;
    int f = 0;
    while (f < frames && !sfVoiceFinished(v)) {
        if (!v.released && v.offAt >= 0 && v.frame >= v.offAt) release(v);
        // A run of frames with nothing due: up to the next control update or the note-off.
        int run = std::min(frames - f, kControlFrames - v.controlLeft % kControlFrames);
        if (!v.released && v.offAt >= 0) run = int(std::min<int64_t>(run, std::max<int64_t>(v.offAt - v.frame, 1)));
        const bool atControl = (v.controlLeft + run) % kControlFrames == 0;
        for (int i = 0; i < v.count; ++i) {
            SfLayer& l = v.layers[i];
            if (l.done) continue;
            const SfRegion& r = *l.region;
            const float g = l.gain * l.lfoGain * l.mono * gain;
            const double loopLen = double(r.loopEnd) - double(r.loopStart);
            const bool usesMod = r.shape.modEnvToPitch != 0 || r.shape.modEnvToFilterFc != 0;
            float* dst = out + f;
            const int64_t fastEnd = l.looping ? int64_t(r.loopEnd) : int64_t(r.end);
            int k = 0;
            if (steadyRun(l, r, fastEnd, run)) {
                // The common case: the run reads inside the sample (or its loop) and the
                // volume envelope keeps its stage. Each step over the whole run (positions,
                // levels, interpolation, filter, mix) with the operations of the loop below.
                double pos[kControlFrames];
                float y[kControlFrames], amp[kControlFrames];
                l.pos = runPositions(l.pos, l.step, run, pos);
                levels(l.vol, run, amp);
                interpolate(v.pool, pos, run, y);
                if (l.filtered) sfLayerLowPass(l, y, run);
                for (; k < run; ++k) dst[k] += y[k] * amp[k] * g;
                if (usesMod) l.modPending += run;
            }
            for (; k < run; ++k) {
                if (l.looping && l.pos >= double(r.loopEnd)) l.pos = double(r.loopStart) + std::fmod(l.pos - double(r.loopStart), loopLen);
                if (!l.looping && l.pos >= double(r.end)) {
                    l.done = true;
                    break;
                }
                const int64_t j = int64_t(l.pos);  // pos >= 0: truncation is the floor, without a library call
                const float x = float(l.pos - double(j));
                float x0, x1, x2, x3;
                if (j > int64_t(r.start) && j + 2 < fastEnd) {  // all four inside: no wrapping
                    const float* p = v.pool + j;
                    x0 = p[-1], x1 = p[0], x2 = p[1], x3 = p[2];
                } else {
                    x0 = at(v.pool, r, l.looping, j - 1), x1 = at(v.pool, r, l.looping, j);
                    x2 = at(v.pool, r, l.looping, j + 1), x3 = at(v.pool, r, l.looping, j + 2);
                }
                float y = cubic(x0, x1, x2, x3, x);
                if (l.filtered) y = lowPassFrame(l.b0, l.b1 - l.a1 * l.b0, l.b2, l.a1, l.a2, l.z1, l.z2, y);
                const float amp = envTick(l.vol, true);
                if (usesMod) ++l.modPending;
                dst[k] += y * amp * g;
                l.pos += l.step;
                if (l.vol.stage == 6) {
                    l.done = true;
                    ++k;
                    break;
                }
            }
            sounded = std::max(sounded, f + k);
            // Pitch and filter follow the modulation envelope every kControlFrames frames of
            // the note, wherever the blocks it is rendered in begin and end.
            if (!l.done && atControl) {
                envAdvance(l.mod, l.modPending);
                l.modPending = 0;
                control(l, modValue(l.mod), v.frame + run, v.sampleRate);
            }
        }
        f += run;
        v.frame += run;
        v.controlLeft += run;
    }
    return sounded;
}

int sfNoteExclusiveClass(const SoundFont& bank, int preset, int key, int velocity) {
    for (const SfRegion& r : bank.regions) {
        if (preset != -1 && r.presetIndex != preset) continue;
        if (key < r.keyLo || key > r.keyHi || velocity < r.velLo || velocity > r.velHi) continue;
        if (r.shape.exclusiveClass != 0) return r.shape.exclusiveClass;
    }
    return 0;
}

void sfRenderNote(const SoundFont& bank, int preset, int key, float velocity, float gain, float duration,
                  int sampleRate, std::vector<float>& out, size_t maxFrames, int64_t cutAt) {
    out.clear();
    if (!(duration > 0) || sampleRate < 1 || maxFrames == 0) return;
    SfVoice v;
    sfVoiceStart(v, bank, preset, key, int(std::clamp(velocity, 0.0f, 1.0f) * 127.0f), sampleRate);
    sfVoiceNoteOff(v, int64_t(std::floor(double(duration) * sampleRate)));
    constexpr int kBlock = 1024;
    size_t n = 0;
    while (n < maxFrames && !sfVoiceFinished(v)) {
        if (cutAt >= 0 && int64_t(n) >= cutAt && !v.released) sfVoiceCut(v);
        int block = int(std::min<size_t>(kBlock, maxFrames - n));
        if (cutAt >= 0 && int64_t(n) < cutAt) block = int(std::min<int64_t>(block, cutAt - int64_t(n)));
        out.resize(n + size_t(block), 0.0f);
        const int got = sfVoiceRender(v, out.data() + n, block, kSfNoteGain * gain);
        n += size_t(block);
        if (got < block) break;
    }
    while (!out.empty() && out.back() == 0.0f) out.pop_back();  // nothing after the last sound
}

}  // namespace qd
