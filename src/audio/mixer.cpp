// The audio callback's work: one output frame at a time, voices summed per
// track, each track through its effect bus, master gain, hard clip.
#include <algorithm>
#include <cmath>

#include "audio/denormals.h"
#include "audio/engine.h"

namespace qd {

namespace {

struct BusEntry {
    int trackId;
    float sum;
    float gain;
    FxBus* bus;
};

struct BusTable {
    BusEntry e[kMaxBusesPerFrame];
    int n = 0;
};

}  // namespace

void AudioEngine::mix(float* out, uint32_t frames) {
    FlushDenormals flush;  // decaying effect tails would otherwise turn denormal
    Lock lock(*this);
    const float master = masterGain.load(std::memory_order_relaxed);
    float blockPeak = 0;
    uint64_t w = scopeWrite.load(std::memory_order_relaxed);
    BusTable table;

    // Each voice's track gain and bus, looked up once per block: neither can change
    // while the lock is held. Every bus is sized once per block for the same reason.
    // The start calls create a voice's bus; a track whose bus was dropped since
    // (the track was deleted) plays dry, as a fresh bus with an empty chain would.
    auto prepare = [&](int trackId, float& gain, FxBus*& bus) {
        if (trackId < 0) return;
        gain = liveTrackGain(trackId);
        auto it = buses.find(trackId);
        bus = it == buses.end() ? nullptr : &it->second;
    };
    for (PlayVoice& v : voices) prepare(v.trackId, v.blockGain, v.blockBus);
    for (MidiVoice& v : midiVoices) prepare(v.trackId, v.blockGain, v.blockBus);
    for (auto& [id, bus] : buses) bus.ensure(kEngineRate);

    // Routes one voice output into the frame's bus table; the hint is the slot the
    // voice's track took last frame, which is almost always where it is again.
    auto route = [&](int trackId, int& hint, float gain, FxBus* bus, float s, float& direct) {
        if (trackId < 0) {
            direct += s;
            return;
        }
        if (hint < table.n && table.e[hint].trackId == trackId) {
            table.e[hint].sum += s * table.e[hint].gain;
            return;
        }
        for (int i = 0; i < table.n; ++i) {
            if (table.e[i].trackId == trackId) {
                table.e[i].sum += s * table.e[i].gain;
                hint = i;
                return;
            }
        }
        if (table.n >= kMaxBusesPerFrame) return;  // the frame's bus table is full: dropped
        BusEntry& b = table.e[table.n];
        b.trackId = trackId;
        b.gain = gain;
        b.sum = gain * s;
        b.bus = bus;
        hint = table.n++;
    };

    for (uint32_t f = 0; f < frames; ++f) {
        table.n = 0;
        float direct = 0;
        bool anyFinished = false;

        for (PlayVoice& v : voices) {
            if (!v.data || v.frames == 0) {
                anyFinished = true;
                continue;
            }
            const uint32_t limit = v.limit();
            long i = 0;
            double frac = 0;
            if (v.pos >= 0) {
                i = long(v.pos);
                frac = v.pos - double(i);
            }
            long next;
            const long first = long(std::floor(v.start));
            if (!v.reversed) {
                if (i >= long(limit) - 1) {
                    v.pos = limit;
                    anyFinished = true;
                    continue;
                }
                next = i + 1;
            } else {
                if (first >= i) {
                    v.pos = v.start - 1;
                    anyFinished = true;
                    continue;
                }
                next = i - 1;
            }
            if (next < first) next = i;
            const float a = v.data[i];
            const float value = a + (v.data[next] - a) * float(frac);
            float g = v.gain;
            const double t = v.elapsed / double(kEngineRate) + v.timeOffset;
            if (v.fadeIn > 0 && t < v.fadeIn) g *= fadeCurveValue(v.fadeCurve, std::clamp(float(t / v.fadeIn), 0.0f, 1.0f));
            if (v.fadeOut > 0) {
                const double r = v.sectionLen - t;
                if (r < 0) g = 0;
                else if (r < v.fadeOut) g *= fadeCurveValue(v.fadeCurve, std::min(1.0f, float(r / v.fadeOut)));
            }
            route(v.trackId, v.busHint, v.blockGain, v.blockBus, g * value, direct);
            v.pos += v.step;
            v.elapsed += 1;
            anyFinished |= v.reversed ? v.pos <= v.start : v.pos >= double(limit);
        }

        for (MidiVoice& v : midiVoices) {
            if (v.done) continue;
            float s;
            if (v.kind == kVoiceSoundFont) {
                float value = 0;
                if (!sf2ReadFrameSpec(v.sfData, v.sfDataSize, v.sfStart, v.sfEnd, v.sfLoopStart, v.sfLoopEnd,
                                      v.sfLoopMode, v.sfPos, v.sfDir, v.sfStep, value)) {
                    v.done = true;
                    anyFinished = true;
                    continue;
                }
                const double T = v.time, D = v.duration;
                double e = 1.0;
                if (T < 0.006) e = T / 0.006;
                if (D - T < 0.05) e *= (D - T) / 0.05;
                if (e < 0) e = 0;
                v.time += 1.0 / kEngineRate;
                if (v.time >= D) {
                    v.done = true;
                    anyFinished = true;
                    continue;
                }
                s = 0.6f * v.gain * float(e) * value;
            } else {
                const float value = synthFrame(v.synth, kEngineRate);
                if (v.synth.level <= 0.0001f && v.synth.time > 0.03) {
                    v.done = true;
                    anyFinished = true;
                    continue;
                }
                s = 0.6f * v.gain * value;
            }
            route(v.trackId, v.busHint, v.blockGain, v.blockBus, s, direct);
        }

        for (int k = 0; k < table.n; ++k) {
            BusEntry& b = table.e[k];
            float x = b.sum;
            if (b.bus && !b.bus->fx.bypass) b.bus->processFrame(x);
            // A runaway chain silences its own track, as in the offline render, not the mix.
            if (std::isfinite(x)) direct += x;
        }

        // Remove finished voices, keeping the order of the rest.
        if (anyFinished && !voices.empty()) {
            voices.erase(std::remove_if(voices.begin(), voices.end(),
                                        [](const PlayVoice& v) {
                                            return v.reversed ? v.pos <= v.start : v.pos >= double(v.limit());
                                        }),
                         voices.end());
        }
        if (anyFinished && !midiVoices.empty()) {
            midiVoices.erase(std::remove_if(midiVoices.begin(), midiVoices.end(),
                                            [](const MidiVoice& v) { return v.done; }),
                             midiVoices.end());
        }

        float m = direct * master;
        if (!std::isfinite(m)) m = 0.0f;  // huge voices or gains must not reach the device as NaN
        if (m > 1.0f) m = 1.0f;
        else if (m < -1.0f) m = -1.0f;
        blockPeak = std::max(blockPeak, std::fabs(m));
        scope[w % kScopeSize].store(m, std::memory_order_relaxed);
        ++w;
        out[2 * f] = m;
        out[2 * f + 1] = m;
    }
    scopeWrite.store(w, std::memory_order_relaxed);

    float cur = peak.load(std::memory_order_relaxed);
    while (blockPeak > cur && !peak.compare_exchange_weak(cur, blockPeak)) {
    }
}

}  // namespace qd
