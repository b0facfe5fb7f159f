#include "audio/block_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/engine.h"

namespace qd {

namespace {

// Clip frame i lies at this time in the clip, as the fades measure it.
inline float clipTime(long i, int sr) { return float(double(i) / sr); }

// The clip frames [plainFrom, plainTo) where neither fade applies. The time rises
// with the frame, so each fade covers one end; the bounds are found from an
// estimate by testing the very conditions runClip applies to each frame.
void findPlainStretch(ClipRun& r, int sr) {
    const Clip& c = r.clip->clip;
    const long M = r.M;
    long a = 0;
    if (c.fadeIn > 0) {
        a = std::clamp(long(double(c.fadeIn) * sr), 0L, M);
        while (a > 0 && !(clipTime(a - 1, sr) < c.fadeIn)) --a;
        while (a < M && clipTime(a, sr) < c.fadeIn) ++a;
    }
    long b = M;
    if (c.fadeOut > 0) {
        auto inFadeOut = [&](long i) { return c.length - clipTime(i, sr) < c.fadeOut; };
        b = std::clamp(long((double(c.length) - double(c.fadeOut)) * sr), a, M);
        while (b > a && inFadeOut(b - 1)) --b;
        while (b < M && !inFadeOut(b)) ++b;
    }
    r.plainFrom = a;
    r.plainTo = std::max(a, b);
}

}  // namespace

ClipRun startClipRun(const PlanClip& pc, float trackGain, long at, int sr) {
    ClipRun r;
    const Clip& c = pc.clip;
    const double rs = pc.rate;
    r.clip = &pc;
    r.M = long(std::floor(float(sr) * c.length));
    r.step = (rs / sr) * double(c.srcEnd - c.srcStart) / double(c.length);
    if (c.reversed) r.step = -r.step;
    r.pos = c.reversed ? double(c.srcEnd) * rs : double(c.srcStart) * rs;
    r.firstIdx = long(std::floor(double(c.srcStart) * rs));
    r.base = frameAt(c.start, sr);
    r.gain = c.gain * trackGain;
    r.exact = std::fabs(std::fabs(r.step) - 1.0) < 1e-9;
    if (r.exact) {
        // The start is stored in seconds; at the recorded speed it falls on a whole
        // sample (at most half a sample away), so the clip plays its samples as they are.
        r.step = r.step < 0 ? -1.0 : 1.0;
        r.pos = std::round(r.pos);
    } else if (!pc.sinc) {
        r.exact = true;  // a plan made without banks: whole samples, linearly between them
    }
    findPlainStretch(r, sr);
    if (at > r.base) {
        // Joined part-way: the reader stands where a pass from the clip's start would.
        r.i = std::min(at - r.base, r.M);
        r.pos += double(r.i) * r.step;
        if (r.i >= r.M) r.done = true;
    }
    return r;
}

namespace {

// The clip's source value at read position `pos` (0 outside the sample), from
// channel `data` (the clip's data or right).
inline float clipValue(const ClipRun& r, bool reversed, const float* data) {
    if (!r.exact) return sincRead(*r.clip->sinc, data, r.clip->frames, r.pos);
    const long idx = long(r.pos);
    if (idx < 0 || idx >= r.clip->frames) return 0.0f;
    const float f = float(r.pos - double(idx));
    if (!reversed) return idx == r.clip->frames - 1 ? data[idx] : data[idx] + (data[idx + 1] - data[idx]) * f;
    return data[idx] + ((idx > 0 ? data[idx - 1] : data[0]) - data[idx]) * f;
}

}  // namespace

// The read position runs on exactly as in one pass over the whole clip.
void runClip(ClipRun& r, int sr, long b0, long b1, float* buf, float* right) {
    const Clip& c = r.clip->clip;
    const float* data = r.clip->data;
    const float* dataR = right ? r.clip->right : nullptr;
    const bool fadeIn = c.fadeIn > 0, fadeOut = c.fadeOut > 0, reversed = c.reversed;
    while (r.i < r.M) {
        const long k = r.base + r.i;
        if (k >= b1) return;  // resumes here with the next block
        if (k >= 0 && r.i >= r.plainFrom && r.i < r.plainTo) {
            // Between the fades the gain is 1: the same value * 1 * gain, without the fade terms.
            const long stop = std::min(r.plainTo, b1 - r.base);
            for (; r.i < stop; ++r.i, r.pos += r.step) {
                if (reversed && long(r.pos) < r.firstIdx) {
                    r.done = true;
                    return;
                }
                buf[r.base + r.i - b0] += clipValue(r, reversed, data) * r.gain;
                if (dataR) right[r.base + r.i - b0] += clipValue(r, reversed, dataR) * r.gain;
            }
            continue;
        }
        if (reversed && long(r.pos) < r.firstIdx) break;
        if (k >= 0) {
            const float value = clipValue(r, reversed, data);
            const float t = clipTime(r.i, sr);
            float g = 1.0f;
            if (fadeIn && t < c.fadeIn) g *= fadeCurveValue(c.fadeCurve, std::clamp(t / c.fadeIn, 0.0f, 1.0f));
            if (fadeOut) {
                const float rem = c.length - t;
                if (rem < 0) g = 0;
                else if (rem < c.fadeOut) g *= fadeCurveValue(c.fadeCurve, std::min(1.0f, rem / c.fadeOut));
            }
            buf[k - b0] += value * g * r.gain;
            if (dataR) right[k - b0] += clipValue(r, reversed, dataR) * g * r.gain;
        }
        ++r.i, r.pos += r.step;
    }
    r.done = true;
}


bool startNoteVoice(NoteVoice& v, const PlanTrack& t, const PlanNote& s, long at, int sr) {
    const SoundFont* bank = t.bank;
    const MidiNote& note = s.note;
    if (!(note.length > 0) || sr < 1) return false;
    const int key = note.pitch + t.transpose;
    const float velocity = std::clamp(t.gain * note.velocity, 0.0f, 1.0f);
    v = NoteVoice{};
    v.order = s.order;
    v.k0 = std::max(s.k0, at);
    v.n = long(std::floor(double(note.length) * sr));
    v.gain = 0.6f * velocity;
    v.builtIn = t.builtIn;
    if (t.builtIn) {
        const int patch = synthPatchByName(t.instrument.c_str());
        if (patch < 0) return false;
        const SynthParams params = automatedKnobs(t.synth, t.automation, note.start);
        v.synth = synthStartNote(patch, t.program, key, note.length, params);
        v.base = SynthParams{v.synth.cutoff, v.synth.resonance, v.synth.attack, v.synth.release};
        v.lanes = &t.automation;
        v.laneTime = note.start;
        v.songLanes = t.voiceLanes ? &t.lanes : nullptr;
    } else {
        if (!bank || !s.region) return false;
        sfVoiceStart(v.sf, *bank, t.program, key, int(std::clamp(note.velocity, 0.0f, 1.0f) * 127.0f), sr);
        if (v.sf.count == 0) return false;
        sfVoiceNoteOff(v.sf, v.n);
        v.gain = kSfNoteGain * t.gain;
        v.songLanes = t.voiceLanes ? &t.lanes : nullptr;
        v.exclusive = sfVoiceExclusiveClass(v.sf);
    }
    return v.n > 0;
}

namespace {

// The song lanes' knob values at lane grid frame g: knob i is set where bit i of the result is.
unsigned songKnobsAt(const std::vector<PlanLane>& lanes, long g, SynthParams& out) {
    unsigned mask = 0;
    for (const PlanLane& l : lanes)
        if (l.target == kLaneSynth) {
            out[l.slot] = planLaneValue(l, g);
            mask |= 1u << l.slot;
        }
    return mask;
}

// The SoundFont notes' gain from the song lanes at lane grid frame g (1 without a lane).
float songSfGainAt(const std::vector<PlanLane>& lanes, long g) {
    for (const PlanLane& l : lanes)
        if (l.target == kLaneSfVolume) return planLaneValue(l, g);
    return 1.0f;
}

}  // namespace

bool runNoteVoice(NoteVoice& v, int sr, long b0, long b1, float* buf) {
    const long from = std::max(v.k0 + v.i, b0), to = std::min(v.k0 + v.n, b1);
    if (v.builtIn) {
        const bool automated = v.lanes && !v.lanes->empty();
        const std::vector<PlanLane>* song = v.songLanes;
        // A song lane's knob wins over the pattern's; it moves on the lane grid.
        SynthParams songKnobs;
        unsigned songMask = 0;
        for (long k = from; k < to; ++k, ++v.i) {
            if (song && (k == from || k % kLaneGrid == 0)) songMask = songKnobsAt(*song, laneGridStart(k), songKnobs);
            if (automated || songMask) {
                SynthParams knobs =
                    automated ? automatedKnobs(v.base, *v.lanes, float(v.laneTime + double(v.i) / sr)) : v.base;
                for (int j = 0; j < 4; ++j)
                    if (songMask & (1u << j)) knobs[j] = songKnobs[j];
                synthSetKnobs(v.synth, knobs);
            }
            buf[k - b0] += v.gain * synthFrame(v.synth, sr);
        }
        return v.i < v.n;
    }
    // A SoundFont note sounds on through its release, past its length.
    for (long k = std::max(v.k0 + v.i, b0); k < b1;) {
        if (v.cutAt >= 0 && k >= v.cutAt) {
            sfVoiceCut(v.sf);
            v.cutAt = -1;
        }
        long stop = v.cutAt >= 0 && v.cutAt < b1 ? v.cutAt : b1;
        float gain = v.gain;
        if (v.songLanes) {
            const long g = laneGridStart(k);
            stop = std::min(stop, g + kLaneGrid);
            gain = v.gain * songSfGainAt(*v.songLanes, g);
        }
        const int want = int(stop - k);
        const int got = sfVoiceRender(v.sf, buf + (k - b0), want, gain);
        v.i += want;
        if (got < want) return false;
        k = stop;
    }
    return !sfVoiceFinished(v.sf);
}

bool startLiveNote(NoteVoice& v, const PlanTrack& t, int key, float velocity, long k0, int sr) {
    const SoundFont* bank = t.bank;
    PlanNote s;
    s.k0 = k0;
    s.order = SIZE_MAX;  // after every planned note
    s.note.pitch = key;
    s.note.start = float(double(std::max(k0, 0L)) / std::max(sr, 1));  // where automation reads it
    s.note.length = float(kSynthHeldSeconds);
    s.note.velocity = velocity;
    if (!t.builtIn) {
        if (!bank || bank->samples.empty()) return false;
        s.region = sf2PickRegion(*bank, t.program, key + t.transpose, int(std::lround(velocity * 127)));
    }
    if (!startNoteVoice(v, t, s, k0, sr)) return false;
    v.liveKey = key;
    return true;
}

void releaseLiveNote(NoteVoice& v, long at, int sr) {
    v.liveKey = -1;
    const long played = std::max(at - v.k0, v.i);  // values already made stay made
    if (v.builtIn) {
        // The synthesizer's clock stands at value i; its release starts `played - i` values on.
        const double from = double(played - v.i) / sr;
        v.synth.dur = std::min(v.synth.dur, v.synth.time + from + synthReleaseSeconds(v.synth, sr));
        v.n = std::min(v.n, v.i + long(std::ceil((v.synth.dur - v.synth.time) * sr)));
    } else {
        sfVoiceNoteOff(v.sf, played);  // its release starts there
        v.n = std::min(v.n, played);
    }
}

void addNoteVoice(TrackPlay& p, const NoteVoice& v) {
    if (v.exclusive != 0)
        for (NoteVoice& x : p.voices)
            if (!x.builtIn && x.exclusive == v.exclusive && (x.cutAt < 0 || x.cutAt > v.k0)) x.cutAt = v.k0;
    if (p.fixedVoices && p.voices.size() == p.voices.capacity() && !p.voices.empty()) p.voices.erase(p.voices.begin());
    auto at = std::upper_bound(p.voices.begin(), p.voices.end(), v.order,
                               [](size_t o, const NoteVoice& x) { return o < x.order; });
    p.voices.insert(at, v);
}

void seekTrack(TrackPlay& p, const PlanTrack& t, long at, bool join, int sr) {
    p.runs.clear();
    for (const PlanClip& c : t.clips) p.runs.push_back(startClipRun(c, t.gain, at, sr));
    p.nextNote = size_t(std::lower_bound(t.notes.begin(), t.notes.end(), at,
                                         [](const PlanNote& n, long f) { return n.k0 < f; }) -
                        t.notes.begin());
    if (!join) return;
    for (size_t j = 0; j < p.nextNote; ++j) {
        const PlanNote& s = t.notes[j];
        if (s.k0 + long(std::floor(double(s.note.length) * sr)) <= at) continue;
        NoteVoice v;
        if (startNoteVoice(v, t, s, at, sr)) addNoteVoice(p, v);
    }
}

namespace {

// The track's chain over frames [b0, b1) (bufR: the right channel of a stereo
// track, else null). Effect lanes set their parameters at each lane grid frame,
// the chain running a grid cell at a time, so that every block size gives the same.
void runEffects(TrackPlay& p, const PlanTrack& t, long b0, long b1, float* buf, float* bufR) {
    p.bus.markAutomated(t.fxLaneSlots);
    p.busR.markAutomated(t.fxLaneSlots);
    if (!t.fxLanes) {
        if (bufR) fxProcessBlockPair(p.bus, buf, p.busR, bufR, size_t(b1 - b0));
        else fxProcessBlock(p.bus, buf, size_t(b1 - b0));
        return;
    }
    for (long s = b0; s < b1;) {
        const long g = laneGridStart(s), e = std::min(b1, g + kLaneGrid);
        for (const PlanLane& l : t.lanes) {
            if (l.target != kLaneFx) continue;
            const float v = planLaneValue(l, g);
            fxSetParamAt(p.bus, l.slot, v);
            if (bufR) fxSetParamAt(p.busR, l.slot, v);
        }
        if (bufR) fxProcessBlockPair(p.bus, buf + (s - b0), p.busR, bufR + (s - b0), size_t(e - s));
        else fxProcessBlock(p.bus, buf + (s - b0), size_t(e - s));
        s = e;
    }
}

}  // namespace

void renderTrackFrames(TrackPlay& p, const PlanTrack& t, int sr, long b0, long b1, float* buf, float* bufR,
                       double* times) {
    const bool stereo = t.stereo && bufR;
    const size_t len = size_t(b1 - b0);
    std::fill_n(buf, len, 0.0f);
    using Clock = std::chrono::steady_clock;
    auto t0 = times ? Clock::now() : Clock::time_point{};
    auto lap = [&](int k) {
        if (!times) return;
        const auto now = Clock::now();
        times[k] += std::chrono::duration<double>(now - t0).count();
        t0 = now;
    };
    for (ClipRun& r : p.runs)
        if (!r.done && !(stereo && r.clip->right)) runClip(r, sr, b0, b1, buf);
    lap(0);
    for (; p.nextNote < t.notes.size() && t.notes[p.nextNote].k0 < b1; ++p.nextNote) {
        NoteVoice v;
        if (startNoteVoice(v, t, t.notes[p.nextNote], b0, sr)) addNoteVoice(p, v);
    }
    for (size_t j = 0; j < p.voices.size();) {
        if (runNoteVoice(p.voices[j], sr, b0, b1, buf)) ++j;
        else p.voices.erase(p.voices.begin() + long(j));
    }
    lap(1);
    if (!stereo) {
        runEffects(p, t, b0, b1, buf, nullptr);
        lap(2);
        return;
    }
    // The mono sources sound in both channels, the stereo clips each in its own.
    std::copy_n(buf, len, bufR);
    for (ClipRun& r : p.runs)
        if (!r.done && r.clip->right) runClip(r, sr, b0, b1, buf, bufR);
    lap(0);
    runEffects(p, t, b0, b1, buf, bufR);
    lap(2);
}

namespace {

// Walks a lane over rising frames: the value at each as planLaneValue gives it.
struct LaneWalk {
    const PlanLane* lane = nullptr;
    size_t after = 0;  // points at or before the last frame asked for
    LaneWalk(const PlanLane* l, long k) : lane(l) {
        if (!l) return;
        const auto& p = l->points;
        after = size_t(std::upper_bound(p.begin(), p.end(), k, [](long f, const PlanLanePoint& q) { return f < q.k; }) -
                       p.begin());
    }
    float at(long k) {
        const auto& p = lane->points;
        while (after < p.size() && p[after].k <= k) ++after;
        return planLaneValueAfter(*lane, after, k);
    }
};

}  // namespace

void mixTrackOutput(const PlanTrack& t, long b0, const float* left, const float* right, float* sumL, float* sumR,
                    size_t n) {
    if (!t.outputLanes) {
        addTrackOutput(left, right, panGains(t.pan), sumL, sumR, n);
        return;
    }
    const PlanLane *volume = nullptr, *pan = nullptr;
    for (const PlanLane& l : t.lanes) {
        if (l.target == kLaneVolume) volume = &l;
        if (l.target == kLanePan) pan = &l;
    }
    if (!right) right = left;
    LaneWalk vw(volume, b0), pw(pan, b0);
    const PanGains fixed = panGains(t.pan);
    for (size_t i = 0; i < n; ++i) {
        const long k = b0 + long(i);
        const float gain = volume ? vw.at(k) : 1.0f;
        const PanGains g = pan ? panGains(pw.at(k)) : fixed;
        const float l = left[i], r = right[i];
        sumL[i] += std::isfinite(l) ? l * (g.left * gain) : 0.0f;
        sumR[i] += std::isfinite(r) ? r * (g.right * gain) : 0.0f;
    }
}

void addTrackOutput(const float* left, const float* right, PanGains g, float* sumL, float* sumR, size_t n) {
    if (!right) right = left;
    for (size_t k = 0; k < n; ++k) {
        const float l = left[k], r = right[k];
        sumL[k] += std::isfinite(l) ? l * g.left : 0.0f;
        sumR[k] += std::isfinite(r) ? r * g.right : 0.0f;
    }
}

}  // namespace qd
