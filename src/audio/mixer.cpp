// The audio callback's work: voices summed per track, each track through its
// effect bus, master gain, hard clip.
//
// The block is mixed in chunks of kMixChunk frames. Within a chunk every voice
// is rendered over all its frames into its track's buffer, then each track's
// chain runs over the frames its voices sounded in, and the tracks are added
// in the order they enter the frame's bus table. The result is the same, value
// for value, as mixing frame by frame (mixFrameByFrame keeps that form: it
// mixes the chunks in which more than kMaxBusesPerFrame tracks sound).
#include <algorithm>
#include <cmath>

#include "audio/denormals.h"
#include "audio/engine.h"
#include "audio/fx.h"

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

// A track sounding in the chunk: its buffer is slot i of the scratch.
struct TrackSlot {
    int trackId;
    float gain;
    FxBus* bus;
    int end;    // frames [0, end) had output from at least one of its voices
    int stamp;  // last summing segment that listed it
};

bool clipVoiceDone(const PlayVoice& v) { return v.reversed ? v.pos <= v.start : v.pos >= double(v.limit()); }

// One output value of a clip voice, advancing it; false when it has ended
// (nothing produced, no advance).
inline bool clipVoiceFrame(PlayVoice& v, uint32_t limit, long first, float& out) {
    long i = 0;
    double frac = 0;
    if (v.pos >= 0) {
        i = long(v.pos);
        frac = v.pos - double(i);
    }
    long next;
    if (!v.reversed) {
        if (i >= long(limit) - 1) {
            v.pos = limit;
            return false;
        }
        next = i + 1;
    } else {
        if (first >= i) {
            v.pos = v.start - 1;
            return false;
        }
        next = i - 1;
    }
    if (next < first) next = i;
    const float a = v.data[i];
    const float value = a + (v.data[next] - a) * float(frac);
    float g = v.gain;
    if (v.fadeIn > 0 || v.fadeOut > 0) {  // the clip's own time only matters for its fades
        const double t = v.elapsed / double(kEngineRate) + v.timeOffset;
        if (v.fadeIn > 0 && t < v.fadeIn) g *= fadeCurveValue(v.fadeCurve, std::clamp(float(t / v.fadeIn), 0.0f, 1.0f));
        if (v.fadeOut > 0) {
            const double r = v.sectionLen - t;
            if (r < 0) g = 0;
            else if (r < v.fadeOut) g *= fadeCurveValue(v.fadeCurve, std::min(1.0f, float(r / v.fadeOut)));
        }
    }
    out = g * value;
    v.pos += v.step;
    v.elapsed += 1;
    return true;
}

// One output value of a note (before the track gain); false when the note
// ended in this frame (marked done, nothing produced).
inline bool midiVoiceFrame(MidiVoice& v, float& out) {
    if (v.kind == kVoiceSoundFont) {
        float value = 0;
        if (sfVoiceRender(v.sf, &value, 1, kSfNoteGain) == 0) {
            v.done = true;
            return false;
        }
        out = value;
        return true;
    }
    const float value = synthFrame(v.synth, kEngineRate);
    if (v.synth.level <= 0.0001f && v.synth.time > 0.03) {
        v.done = true;
        return false;
    }
    out = 0.6f * v.gain * value;
    return true;
}

// Renders a clip voice into dst[0..n) (each value times gain, added); returns
// the frames it sounded in, a prefix of the chunk.
int renderClipVoice(PlayVoice& voice, float* dst, float gain, int n) {
    if (!voice.data || voice.frames == 0) return 0;
    PlayVoice v = voice;  // a local copy keeps the position in registers, not in memory
    const uint32_t limit = v.limit();
    const long first = long(std::floor(v.start));
    int f = 0;
    for (; f < n; ++f) {
        float s;
        if (!clipVoiceFrame(v, limit, first, s)) break;
        dst[f] += s * gain;
        if (clipVoiceDone(v)) {
            ++f;
            break;
        }
    }
    voice = v;
    return f;
}

int renderMidiVoice(MidiVoice& v, float* dst, float gain, int n) {
    if (v.done) return 0;
    if (v.kind == kVoiceSoundFont) {
        // The note's value first, then the gain, as midiVoiceFrame and the frame's table do.
        float note[kMixChunk];
        const int m = std::min(n, kMixChunk);
        std::fill_n(note, m, 0.0f);
        const int got = sfVoiceRender(v.sf, note, m, kSfNoteGain);
        for (int f = 0; f < got; ++f) dst[f] += note[f] * gain;
        if (got < m) v.done = true;
        return got;
    }
    for (int f = 0; f < n; ++f) {
        float s;
        if (!midiVoiceFrame(v, s)) return f;
        dst[f] += s * gain;
    }
    return n;
}

}  // namespace

void AudioEngine::mix(float* out, uint32_t frames) { mixSong(out, frames, false); }

void AudioEngine::mixFrameByFrame(float* out, uint32_t frames) { mixSong(out, frames, true); }

void AudioEngine::mixSong(float* out, uint32_t frames, bool frameByFrame) {
    for (uint32_t f0 = 0; f0 < frames; f0 += kSeqChunk) {
        const uint32_t n = std::min<uint32_t>(kSeqChunk, frames - f0);
        seq.render(songScratch.data(), int(n), songScratchR.data());
        mixBlock(out + 2 * size_t(f0), n, frameByFrame, songScratch.data(), songScratchR.data());
    }
}

void AudioEngine::mixBlock(float* out, uint32_t frames, bool frameByFrame, const float* song, const float* songR) {
    FlushDenormals flush;  // decaying effect tails would otherwise turn denormal
    // The previews' voices are guarded by the lock; a block that finds it taken
    // (a command is adding a voice this very moment) plays the song without them
    // rather than wait.
    TryLock lock(*this);
    const float master = masterGain.load(std::memory_order_relaxed);
    float blockPeak = 0, blockPeakR = 0;
    uint64_t w = scopeWrite.load(std::memory_order_relaxed);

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

    float* direct = mixScratch.data() + size_t(kMaxBusesPerFrame) * kMixChunk;
    for (uint32_t f0 = 0; f0 < frames; f0 += kMixChunk) {
        const int n = int(std::min<uint32_t>(kMixChunk, frames - f0));
        if (!lock.held) std::fill_n(direct, n, 0.0f);
        else if (frameByFrame || !mixChunkByTrack(direct, n)) mixChunkFrameByFrame(direct, n);
        // The previews (mono) sound in both channels.
        auto clip = [master](float x) {
            float m = x * master;
            if (!std::isfinite(m)) m = 0.0f;  // huge voices or gains must not reach the device as NaN
            if (m > 1.0f) m = 1.0f;
            else if (m < -1.0f) m = -1.0f;
            return m;
        };
        for (int f = 0; f < n; ++f) {
            const float l = clip(direct[f] + song[f0 + f]);
            const float r = clip(direct[f] + songR[f0 + f]);
            blockPeak = std::max(blockPeak, std::fabs(l));
            blockPeakR = std::max(blockPeakR, std::fabs(r));
            scope[w % kScopeSize].store(l, std::memory_order_relaxed);
            scopeRight[w % kScopeSize].store(r, std::memory_order_relaxed);
            ++w;
            out[2 * (f0 + f)] = l;
            out[2 * (f0 + f) + 1] = r;
        }
    }
    scopeWrite.store(w, std::memory_order_relaxed);

    auto raise = [](std::atomic<float>& held, float v) {
        float cur = held.load(std::memory_order_relaxed);
        while (v > cur && !held.compare_exchange_weak(cur, v)) {
        }
    };
    raise(peak, blockPeak);
    raise(peakRight, blockPeakR);
}

// Track by track over the chunk. False (having changed nothing) when more
// tracks sound than the frame's bus table holds: which of them a frame drops
// then depends on the frame, so the caller mixes that chunk frame by frame.
bool AudioEngine::mixChunkByTrack(float* direct, int n) {
    if (voices.size() > size_t(kMaxClipVoices) || midiVoices.size() > size_t(kMaxMidiVoices)) return false;
    TrackSlot slots[kMaxBusesPerFrame];
    int ns = 0;
    // The voice's slot goes into its busHint; the hint from the last chunk is
    // almost always right.
    auto assign = [&](int trackId, int& hint, float gain, FxBus* bus) {
        if (trackId < 0) return true;
        if (hint >= 0 && hint < ns && slots[hint].trackId == trackId) return true;
        for (int i = 0; i < ns; ++i) {
            if (slots[i].trackId == trackId) {
                hint = i;
                return true;
            }
        }
        if (ns == kMaxBusesPerFrame) return false;
        slots[ns] = TrackSlot{trackId, gain, bus, 0, 0};
        hint = ns++;
        return true;
    };
    for (PlayVoice& v : voices)
        if (!assign(v.trackId, v.busHint, v.blockGain, v.blockBus)) return false;
    for (MidiVoice& v : midiVoices)
        if (!v.done && !assign(v.trackId, v.busHint, v.blockGain, v.blockBus)) return false;

    // Track buffers start at -0, which adding the first value leaves exactly
    // that value, as the frame's bus table does.
    auto buffer = [&](int slot) { return mixScratch.data() + size_t(slot) * kMixChunk; };
    for (int i = 0; i < ns; ++i) std::fill_n(buffer(i), n, -0.0f);
    std::fill_n(direct, n, 0.0f);

    int clipEnd[kMaxClipVoices];
    int midiEnd[kMaxMidiVoices];
    for (size_t k = 0; k < voices.size(); ++k) {
        PlayVoice& v = voices[k];
        const bool tracked = v.trackId >= 0;
        clipEnd[k] = renderClipVoice(v, tracked ? buffer(v.busHint) : direct, tracked ? v.blockGain : 1.0f, n);
        if (tracked) slots[v.busHint].end = std::max(slots[v.busHint].end, clipEnd[k]);
    }
    for (size_t k = 0; k < midiVoices.size(); ++k) {
        MidiVoice& v = midiVoices[k];
        const bool tracked = v.trackId >= 0 && !v.done;
        midiEnd[k] = renderMidiVoice(v, tracked ? buffer(v.busHint) : direct, tracked ? v.blockGain : 1.0f, n);
        if (tracked) slots[v.busHint].end = std::max(slots[v.busHint].end, midiEnd[k]);
    }

    // A bus runs only over the frames its track sounded in, so effect tails stop
    // with the track's last voice. Buses with the same chain run in pairs over
    // their common frames.
    bool run[kMaxBusesPerFrame] = {};
    for (int i = 0; i < ns; ++i) {
        FxBus* bi = slots[i].bus;
        if (run[i] || !bi || slots[i].end == 0) continue;
        int j = i + 1;
        while (j < ns && (run[j] || !slots[j].bus || slots[j].end == 0 || slots[j].bus->fx.chain != bi->fx.chain)) ++j;
        if (j == ns) {
            fxProcessBlock(*bi, buffer(i), size_t(slots[i].end));
            continue;
        }
        run[j] = true;
        const int both = std::min(slots[i].end, slots[j].end);
        fxProcessBlockPair(*bi, buffer(i), *slots[j].bus, buffer(j), size_t(both));
        fxProcessBlock(*bi, buffer(i) + both, size_t(slots[i].end - both));
        fxProcessBlock(*slots[j].bus, buffer(j) + both, size_t(slots[j].end - both));
    }

    // Tracks enter a frame's table in the order of their first sounding voice;
    // that order holds between the frames where a voice ends.
    int order[kMaxBusesPerFrame];
    for (int a = 0; a < n;) {
        int b = n, no = 0;
        auto visit = [&](int trackId, int slot, int end) {
            if (trackId < 0 || end <= a) return;
            b = std::min(b, end);
            if (slots[slot].stamp != a + 1) {
                slots[slot].stamp = a + 1;
                order[no++] = slot;
            }
        };
        for (size_t k = 0; k < voices.size(); ++k) visit(voices[k].trackId, voices[k].busHint, clipEnd[k]);
        for (size_t k = 0; k < midiVoices.size(); ++k)
            visit(midiVoices[k].trackId, midiVoices[k].busHint, midiEnd[k]);
        if (no == 0) break;
        for (int i = 0; i < no; ++i) {
            const float* x = buffer(order[i]);
            // A runaway chain silences its own track, as in the offline render, not the mix.
            for (int f = a; f < b; ++f) direct[f] += x[f] - x[f] == 0.0f ? x[f] : 0.0f;
        }
        a = b;
    }

    voices.erase(std::remove_if(voices.begin(), voices.end(), clipVoiceDone), voices.end());
    midiVoices.erase(std::remove_if(midiVoices.begin(), midiVoices.end(), [](const MidiVoice& v) { return v.done; }),
                     midiVoices.end());
    return true;
}

// Frame by frame: the voices' outputs go through a table of up to
// kMaxBusesPerFrame tracks per frame; a track beyond it is dropped for that frame.
void AudioEngine::mixChunkFrameByFrame(float* direct, int n) {
    BusTable table;
    // Routes one voice output into the frame's bus table; the hint is the slot the
    // voice's track took last frame, which is almost always where it is again.
    auto route = [&](int trackId, int& hint, float gain, FxBus* bus, float s, float& sum) {
        if (trackId < 0) {
            sum += s;
            return;
        }
        if (hint >= 0 && hint < table.n && table.e[hint].trackId == trackId) {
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

    for (int f = 0; f < n; ++f) {
        table.n = 0;
        float sum = 0;
        bool anyFinished = false;

        for (PlayVoice& v : voices) {
            float s;
            if (!v.data || v.frames == 0 || !clipVoiceFrame(v, v.limit(), long(std::floor(v.start)), s)) {
                anyFinished = true;
                continue;
            }
            route(v.trackId, v.busHint, v.blockGain, v.blockBus, s, sum);
            anyFinished |= clipVoiceDone(v);
        }
        for (MidiVoice& v : midiVoices) {
            if (v.done) continue;
            float s;
            if (!midiVoiceFrame(v, s)) {
                anyFinished = true;
                continue;
            }
            route(v.trackId, v.busHint, v.blockGain, v.blockBus, s, sum);
        }

        for (int k = 0; k < table.n; ++k) {
            BusEntry& b = table.e[k];
            float x = b.sum;
            if (b.bus && !b.bus->fx.bypass) b.bus->processFrame(x);
            // A runaway chain silences its own track, as in the offline render, not the mix.
            if (std::isfinite(x)) sum += x;
        }
        direct[f] = sum;

        // Remove finished voices, keeping the order of the rest.
        if (anyFinished && !voices.empty()) voices.erase(std::remove_if(voices.begin(), voices.end(), clipVoiceDone), voices.end());
        if (anyFinished && !midiVoices.empty()) {
            midiVoices.erase(std::remove_if(midiVoices.begin(), midiVoices.end(),
                                            [](const MidiVoice& v) { return v.done; }),
                             midiVoices.end());
        }
    }
}

}  // namespace qd
