// Track effects over a block of samples, for the offline renderer.
#include "audio/fx_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/fx_tanh.h"

namespace qd {

namespace {

constexpr double kPi = 3.14159265358979323846;

void blockDelay(FxBus& b, float* x, size_t n) {
    const size_t len = b.delayLine.size();
    if (len == 0) return;
    if (b.delayPos >= len) b.delayPos = 0;
    const float fb = b.fx.delayFeedback, wet = 2.0f * b.fx.delayMix;
    for (size_t i = 0; i < n;) {
        const size_t run = std::min(n - i, len - b.delayPos);
        float* d = b.delayLine.data() + b.delayPos;
        float* y = x + i;
        for (size_t k = 0; k < run; ++k) {
            const float e = d[k];
            d[k] = (y[k] - 0.35f * e) * 0.2f + 0.8f * y[k] + fb * e;
            y[k] = y[k] + wet * e;
        }
        b.delayPos += run;
        if (b.delayPos >= len) b.delayPos = 0;
        i += run;
    }
}

void blockLofi(FxBus& b, float* x, size_t n) {
    if (b.holdLen == 0) b.holdLen = 8;
    const int bits = std::clamp(int(b.fx.lofiBits + 0.5f), 3, 16);
    const float q = float(1 << bits), dry = 1.0f - b.fx.lofiMix, wet = b.fx.lofiMix;
    const bool pow2 = (b.holdLen & (b.holdLen - 1)) == 0;
    const uint64_t wrap = b.holdLen * b.holdLen;
    // The output changes only when a new value is held.
    auto crushed = [&](float hold) { return dry * hold + wet * (std::floor(hold * q) / q); };
    float y = crushed(b.holdValue);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t phase = pow2 ? b.holdCount & (b.holdLen - 1) : b.holdCount % b.holdLen;
        if (phase == 0) {
            b.holdValue = x[i];
            y = crushed(b.holdValue);
        }
        if (++b.holdCount >= wrap) b.holdCount = 0;
        x[i] = y;
    }
}

// The two filters that carry a value from sample to sample, as steps on their
// state held in locals: the block loops below run them for one bus, or for two
// buses side by side so that the processor overlaps the two chains of
// dependent operations.
struct BassFilter {
    float boost, lp;
    explicit BassFilter(const FxBus& b) : boost(b.fx.bassBoost - 1.0f), lp(b.bassLp) {}
    void operator()(float& x) {
        lp += (double(x) - double(lp)) * 0.045;
        x = x + boost * lp;
    }
    void store(FxBus& b) const { b.bassLp = lp; }
};

struct SpeakerFilter {
    double ka, kb;
    float wet, dry, hi, lo;
    explicit SpeakerFilter(FxBus& b) {
        if (b.speakerRate != b.sampleRate) b.updateSpeakerCoefficients();
        ka = 1.0 - b.speakerA;
        kb = 1.0 - b.speakerB;
        wet = 1.7f * b.fx.speakerMix;
        dry = 1.0f - b.fx.speakerMix;
        hi = b.speakerHigh;
        lo = b.speakerLow;
    }
    void operator()(float& x) {
        hi += (x - hi) * ka;
        lo += (x - lo) * kb;
        x = wet * (hi - 0.9f * lo) + dry * x;
    }
    void store(FxBus& b) const {
        b.speakerHigh = hi;
        b.speakerLow = lo;
    }
};

template <class Filter>
void blockFilter(FxBus& b, float* x, size_t n) {
    Filter f(b);
    for (size_t i = 0; i < n; ++i) f(x[i]);
    f.store(b);
}

template <class Filter>
void blockFilterPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n) {
    Filter fa(a), fb(b);
    for (size_t i = 0; i < n; ++i) {
        fa(xa[i]);
        fb(xb[i]);
    }
    fa.store(a);
    fb.store(b);
}

void blockChorus(FxBus& b, float* x, size_t n) {
    const size_t m = b.chorusLine.size();
    if (m < 3) return;
    if (b.chorusPos >= m) b.chorusPos = 0;
    const int sr = b.sampleRate > 0 ? b.sampleRate : 44100;
    const double w = 2.0 * kPi * std::clamp(double(b.fx.chorusRate), 0.1, 8.0);
    const float d = std::clamp(b.fx.chorusDepth, 0.0005f, 0.02f);
    const float inc = float(w / sr), twoPi = float(2.0 * kPi), fsr = float(sr);
    const float wet = b.fx.chorusMix, dry = 1.0f - b.fx.chorusMix;
    float* line = b.chorusLine.data();
    size_t pos = b.chorusPos;
    float phase = b.chorusPhase;
    for (size_t i = 0; i < n; ++i) {
        line[pos] = x[i];
        phase += inc;
        if (phase > twoPi) phase -= twoPi;
        // floor, then to an index: for a positive value the conversion alone truncates the same way.
        const float fo = ((0.5f * std::sin(phase) + 0.5f) * d + 0.005f) * fsr;
        size_t o = fo > 0 ? size_t(fo) : 0;
        if (o > m - 1) o = m - 1;
        const size_t read = pos >= o ? pos - o : pos + m - o;
        x[i] = wet * line[read] + dry * x[i];
        if (++pos >= m) pos = 0;
    }
    b.chorusPos = pos;
    b.chorusPhase = phase;
}

void blockReverb(FxBus& b, float* x, size_t n) {
    constexpr size_t kChunk = 256;
    float in[kChunk], s[kChunk];
    const float wet = 2.0f * b.fx.reverbSize;
    for (size_t c0 = 0; c0 < n; c0 += kChunk) {
        const size_t cn = std::min(kChunk, n - c0);
        float* y = x + c0;
        for (size_t i = 0; i < cn; ++i) {
            in[i] = 0.4f * y[i];
            s[i] = 0.0f;
        }
        for (int c = 0; c < 4; ++c) {
            const size_t len = b.combs[c].size();
            if (len == 0) continue;
            size_t& p = b.combPos[c];
            if (p >= len) p = 0;
            for (size_t i = 0; i < cn;) {
                const size_t run = std::min(cn - i, len - p);
                float* cell = b.combs[c].data() + p;
                for (size_t k = 0; k < run; ++k) {
                    const float d = cell[k];
                    cell[k] = 0.82f * d + in[i + k];
                    s[i + k] += d;
                }
                p += run;
                if (p >= len) p = 0;
                i += run;
            }
        }
        for (size_t i = 0; i < cn; ++i) s[i] *= 0.25f;
        for (int a = 0; a < 2; ++a) {
            const size_t len = b.allpass[a].size();
            if (len == 0) continue;
            size_t& p = b.allpassPos[a];
            if (p >= len) p = 0;
            for (size_t i = 0; i < cn;) {
                const size_t run = std::min(cn - i, len - p);
                float* cell = b.allpass[a].data() + p;
                for (size_t k = 0; k < run; ++k) {
                    const float e = cell[k];
                    cell[k] = 0.62f * e + s[i + k];
                    s[i + k] = e - s[i + k];
                }
                p += run;
                if (p >= len) p = 0;
                i += run;
            }
        }
        for (size_t i = 0; i < cn; ++i) y[i] = y[i] + wet * s[i];
    }
}

// Effects that keep memories, by the memory they use: every id outside 1..6 runs
// the reverb's. A chain that names one of them twice interleaves the two uses
// sample by sample, which only the per-sample path reproduces.
bool sharesMemory(const std::vector<int>& chain) {
    bool seen[7] = {};
    for (int id : chain) {
        const int slot = id >= 1 && id <= 6 ? id : 0;
        if (slot == kFxBass || slot == kFxDistortion) continue;  // no memory of their own in the chain
        if (seen[slot]) return true;
        seen[slot] = true;
    }
    return false;
}

bool hasBass(const TrackFX& fx) { return std::find(fx.chain.begin(), fx.chain.end(), kFxBass) != fx.chain.end(); }

// One effect of the chain over the block (the bass amp acts before the chain).
void blockEffect(FxBus& bus, int id, float* x, size_t n) {
    switch (id) {
        case kFxDelay: blockDelay(bus, x, n); break;
        case kFxBass: break;
        case kFxLofi: blockLofi(bus, x, n); break;
        case kFxDistortion: {
            const float dry = 1.0f - bus.fx.distMix, wet = bus.fx.distMix, k = 0.8f * bus.fx.distDrive;
            for (size_t i = 0; i < n; ++i) x[i] = dry * x[i] + wet * fxTanh(k * x[i]);
            break;
        }
        case kFxSpeaker: blockFilter<SpeakerFilter>(bus, x, n); break;
        case kFxChorus: blockChorus(bus, x, n); break;
        default: blockReverb(bus, x, n); break;
    }
}

}  // namespace

// The block form of processFrame: each effect runs over the whole block in
// turn, with its settings read once and its memories walked in runs up to their
// wrap-around, so the inner loops carry no branches on settings. Every value
// is computed with the same operations in the same order as processFrame.
void fxProcessBlock(FxBus& bus, float* x, size_t n) {
    TrackFX& fx = bus.fx;
    if (fx.bypass || n == 0) return;
    if (sharesMemory(fx.chain)) {
        for (size_t i = 0; i < n; ++i) bus.processFrame(x[i]);
        return;
    }
    if (hasBass(fx)) blockFilter<BassFilter>(bus, x, n);
    else bus.bassLp = x[n - 1];
    for (int id : fx.chain) blockEffect(bus, id, x, n);
}

void fxProcessBlockPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n) {
    if (n == 0) return;
    if (a.fx.bypass || b.fx.bypass || a.fx.chain != b.fx.chain || sharesMemory(a.fx.chain)) {
        fxProcessBlock(a, xa, n);
        fxProcessBlock(b, xb, n);
        return;
    }
    if (hasBass(a.fx)) {
        blockFilterPair<BassFilter>(a, xa, b, xb, n);
    } else {
        a.bassLp = xa[n - 1];
        b.bassLp = xb[n - 1];
    }
    for (int id : a.fx.chain) {
        if (id == kFxSpeaker) {
            blockFilterPair<SpeakerFilter>(a, xa, b, xb, n);
        } else {
            blockEffect(a, id, xa, n);
            blockEffect(b, id, xb, n);
        }
    }
}

}  // namespace qd
