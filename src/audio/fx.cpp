#include "audio/fx.h"

#include <algorithm>
#include <cmath>

#include "audio/fx_tanh.h"

namespace qd {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCombSec[4] = {0.0297, 0.0371, 0.0411, 0.0437};
constexpr double kAllpassSec[2] = {0.0051, 0.0017};

// Lengthens v to n zero cells (never shortens) and wraps its index.
void grow(std::vector<float>& v, size_t n, size_t& pos) {
    if (v.size() < n) v.resize(n, 0.0f);
    if (pos >= v.size()) pos = 0;
}

}  // namespace

size_t fxDelayLength(float delayTime, int rate) {
    double t = std::clamp(double(delayTime), 0.03, 1.5);
    return size_t(std::floor(t * rate));
}

size_t fxChorusLength(float chorusDepth, int rate) {
    double h;
    if (chorusDepth < 0.0005f) h = 0.0055;
    else if (chorusDepth > 0.02f) h = 0.025;
    else h = 0.005 + double(chorusDepth);
    return size_t(std::floor(double(rate) * h));
}

size_t fxCombLength(int i, int rate) { return size_t(std::floor(double(rate) * kCombSec[i])); }
size_t fxAllpassLength(int i, int rate) { return size_t(std::floor(double(rate) * kAllpassSec[i])); }

void FxBus::copySettings(const TrackFX& settings) {
    fx = settings;
    // Lines that the new settings lengthen grow here, on the caller's thread,
    // rather than in the mixer's per-frame ensure.
    ensure(sampleRate);
}

TrackFX FxBus::settings() const { return fx; }

bool FxBus::sameSettings(const TrackFX& settings) const { return fx == settings; }

void FxBus::setFx(const TrackFX& settings, int rate) {
    copySettings(settings);
    if (rate != sampleRate) ensure(rate);
}

std::vector<float>& FxBus::line(int i) {
    if (i == 0) return delayLine;
    if (i <= 4) return combs[i - 1];
    if (i <= 6) return allpass[i - 5];
    return chorusLine;
}

const std::vector<float>& FxBus::line(int i) const { return const_cast<FxBus*>(this)->line(i); }

FxBusGrowth FxBus::growthFor(const TrackFX& settings, int rate) const {
    FxBusGrowth g;
    if (rate < 1) return g;
    const size_t need[8] = {fxDelayLength(settings.delayTime, rate), fxCombLength(0, rate), fxCombLength(1, rate),
                            fxCombLength(2, rate),  fxCombLength(3, rate), fxAllpassLength(0, rate),
                            fxAllpassLength(1, rate), fxChorusLength(settings.chorusDepth, rate)};
    for (int i = 0; i < 8; ++i)
        if (need[i] > line(i).size()) g.lines[i].assign(need[i], 0.0f);
    return g;
}

void FxBus::adopt(FxBusGrowth& g) {
    for (int i = 0; i < 8; ++i) {
        std::vector<float>& cur = line(i);
        if (g.lines[i].size() <= cur.size()) continue;
        std::copy(cur.begin(), cur.end(), g.lines[i].begin());
        cur.swap(g.lines[i]);
    }
}

void FxBus::updateSpeakerCoefficients() {
    const double sr = double(sampleRate > 0 ? sampleRate : 44100);
    speakerA = std::exp(-2.0 * kPi * 3400.0 / sr);
    speakerB = std::exp(-2.0 * kPi * 320.0 / sr);
    speakerRate = sampleRate;
}

void FxBus::ensure(int rate) {
    sampleRate = rate;
    if (rate < 1) return;
    if (rate == ensuredRate && fx.delayTime == ensuredDelayTime && fx.chorusDepth == ensuredChorusDepth &&
        !combs[0].empty()) {
        // Lengths already reached (lines never shrink): only wrap the indices.
        if (delayPos >= delayLine.size()) delayPos = 0;
        for (int i = 0; i < 4; ++i)
            if (combPos[i] >= combs[i].size()) combPos[i] = 0;
        for (int i = 0; i < 2; ++i)
            if (allpassPos[i] >= allpass[i].size()) allpassPos[i] = 0;
        if (chorusPos >= chorusLine.size()) chorusPos = 0;
        return;
    }
    if (speakerRate != rate) updateSpeakerCoefficients();
    grow(delayLine, fxDelayLength(fx.delayTime, rate), delayPos);
    for (int i = 0; i < 4; ++i) grow(combs[i], fxCombLength(i, rate), combPos[i]);
    for (int i = 0; i < 2; ++i) grow(allpass[i], fxAllpassLength(i, rate), allpassPos[i]);
    grow(chorusLine, fxChorusLength(fx.chorusDepth, rate), chorusPos);
    ensuredRate = rate;
    ensuredDelayTime = fx.delayTime;
    ensuredChorusDepth = fx.chorusDepth;
}

void FxBus::processFrame(float& io) {
    if (fx.bypass) return;
    float x = io;

    // The bass amp acts before the chain; without it the filter follows the
    // signal, so it starts from the signal when the effect is switched on.
    bool bass = std::find(fx.chain.begin(), fx.chain.end(), kFxBass) != fx.chain.end();
    if (bass) {
        bassLp += (double(x) - double(bassLp)) * 0.045;
        x = x + (fx.bassBoost - 1.0f) * bassLp;
    } else {
        bassLp = x;
    }

    for (int id : fx.chain) {
        switch (id) {
            case kFxDelay: {
                if (delayLine.empty()) break;
                if (delayPos >= delayLine.size()) delayPos = 0;
                float e = delayLine[delayPos];
                delayLine[delayPos] = (x - 0.35f * e) * 0.2f + 0.8f * x + fx.delayFeedback * e;
                if (++delayPos >= delayLine.size()) delayPos = 0;
                x = x + 2.0f * fx.delayMix * e;
                break;
            }
            case kFxBass:
                break;
            case kFxLofi: {
                if (holdLen == 0) holdLen = 8;
                const uint64_t phase = (holdLen & (holdLen - 1)) == 0 ? holdCount & (holdLen - 1) : holdCount % holdLen;
                if (phase == 0) holdValue = x;
                holdCount = holdCount + 1;
                if (holdCount >= holdLen * holdLen) holdCount = 0;
                int b = std::clamp(int(fx.lofiBits + 0.5f), 3, 16);
                float q = float(1 << b);
                float c = std::floor(holdValue * q) / q;
                x = (1.0f - fx.lofiMix) * holdValue + fx.lofiMix * c;
                break;
            }
            case kFxDistortion:
                x = (1.0f - fx.distMix) * x + fx.distMix * fxTanh(0.8f * fx.distDrive * x);
                break;
            case kFxSpeaker: {
                if (speakerRate != sampleRate) updateSpeakerCoefficients();
                speakerHigh += (x - speakerHigh) * (1.0 - speakerA);
                speakerLow += (x - speakerLow) * (1.0 - speakerB);
                x = 1.7f * fx.speakerMix * (speakerHigh - 0.9f * speakerLow) + (1.0f - fx.speakerMix) * x;
                break;
            }
            case kFxChorus: {
                const size_t m = chorusLine.size();
                if (m < 3) break;
                if (chorusPos >= m) chorusPos = 0;
                chorusLine[chorusPos] = x;
                const int sr = sampleRate > 0 ? sampleRate : 44100;
                const double w = 2.0 * kPi * std::clamp(double(fx.chorusRate), 0.1, 8.0);
                const float d = std::clamp(fx.chorusDepth, 0.0005f, 0.02f);
                chorusPhase += float(w / sr);
                if (chorusPhase > float(2.0 * kPi)) chorusPhase -= float(2.0 * kPi);
                float fo = std::floor(((0.5f * std::sin(chorusPhase) + 0.5f) * d + 0.005f) * float(sr));
                size_t o = fo > 0 ? size_t(fo) : 0;
                if (o > m - 1) o = m - 1;
                const size_t read = chorusPos >= o ? chorusPos - o : chorusPos + m - o;  // (pos + m - o) mod m
                x = fx.chorusMix * chorusLine[read] + (1.0f - fx.chorusMix) * x;
                if (++chorusPos >= m) chorusPos = 0;
                break;
            }
            default: {  // reverb, and any unknown id
                float s = 0;
                const float in = 0.4f * x;
                for (int i = 0; i < 4; ++i) {
                    std::vector<float>& c = combs[i];
                    if (c.empty()) continue;
                    size_t& p = combPos[i];
                    if (p >= c.size()) p = 0;
                    float d = c[p];
                    c[p] = 0.82f * d + in;
                    if (++p >= c.size()) p = 0;
                    s += d;
                }
                s *= 0.25f;
                for (int i = 0; i < 2; ++i) {
                    std::vector<float>& a = allpass[i];
                    if (a.empty()) continue;
                    size_t& p = allpassPos[i];
                    if (p >= a.size()) p = 0;
                    float e = a[p];
                    a[p] = 0.62f * e + s;
                    if (++p >= a.size()) p = 0;
                    s = e - s;
                }
                x = x + 2.0f * fx.reverbSize * s;
                break;
            }
        }
    }
    io = x;
}

}  // namespace qd
