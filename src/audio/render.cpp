// Offline mixdown: every clip and note computed straight into a track buffer,
// the track through a fresh effect bus, the tracks summed, then the encoder.
//
// Tracks are rendered one after the other into one reused buffer: each track's
// samples are computed in the same order as with one buffer per track, so the
// mix is the same, while memory stays at two buffers whatever the track count.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>

#include "audio/engine.h"
#include "export/encoders.h"

namespace qd {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void fail(char* msg, size_t size, const char* text) {
    if (msg && size) std::snprintf(msg, size, "%s", text);
}

// Length of the tail that lets the first delay of each audible track ring out (80 dB down).
double delayTail(const Project& p) {
    double T = 0;
    const bool anySolo = std::any_of(p.tracks.begin(), p.tracks.end(), [](const Track& x) { return x.solo; });
    for (const Track& t : p.tracks) {
        if (t.mute || (anySolo && !t.solo)) continue;  // Project::trackAudible, without a scan per track
        for (int id : t.fx.chain) {
            if (id != kFxDelay) continue;
            // The delay line plays at most 1.5 s (fxDelayLength); a longer stored time must
            // not stretch the tail to hours.
            const double dt = std::min(double(t.fx.delayTime), 1.5);
            if (dt > 0.01) {
                const double g = t.fx.delayFeedback;
                if (g <= 0) T = std::max(T, dt);
                else if (g < 1) T = std::max(T, dt * (-9.210340371976182 / std::log(g)));
            }
            break;
        }
    }
    return T;
}

// Adds one clip into the track buffer `buf` (N frames starting at s0).
void renderClip(const Clip& c, const Sample& smp, float trackGain, double s0, int sr, float* buf, long N) {
    const double rs = smp.rate;
    const long n = long(smp.data.size());
    const float* data = smp.data.data();
    const double d = c.start - s0;
    const long M = long(std::floor(float(sr) * c.length));
    double step = (rs / sr) * double(c.srcEnd - c.srcStart) / double(c.length);
    if (c.reversed) step = -step;
    double pos = c.reversed ? double(c.srcEnd) * rs : double(c.srcStart) * rs;
    const long firstIdx = long(std::floor(double(c.srcStart) * rs));
    const long base = d >= 0 ? long(std::floor(d * sr)) : -long(std::floor(-d * sr));
    const float gain = c.gain * trackGain;
    const bool fadeIn = c.fadeIn > 0, fadeOut = c.fadeOut > 0;
    for (long i = 0; i < M; ++i, pos += step) {
        const long k = base + i;
        if (k >= N) break;
        const long idx = long(pos);
        if (c.reversed && idx < firstIdx) break;
        if (k < 0) continue;
        const float f = float(pos - double(idx));
        float value = 0;
        if (idx >= 0 && idx < n) {
            if (!c.reversed) value = idx == n - 1 ? data[idx] : data[idx] + (data[idx + 1] - data[idx]) * f;
            else value = data[idx] + ((idx > 0 ? data[idx - 1] : data[0]) - data[idx]) * f;
        }
        const float t = float(double(i) / sr);
        float g = 1.0f;
        if (fadeIn && t < c.fadeIn) g *= fadeCurveValue(c.fadeCurve, std::clamp(t / c.fadeIn, 0.0f, 1.0f));
        if (fadeOut) {
            const float r = c.length - t;
            if (r < 0) g = 0;
            else if (r < c.fadeOut) g *= fadeCurveValue(c.fadeCurve, std::min(1.0f, r / c.fadeOut));
        }
        buf[k] += value * g * gain;
    }
}

constexpr double kMaxRenderSec = 86400.0;

}  // namespace

bool AudioEngine::renderMixdown(const Project& project, const char* path, const MixdownOptions& options,
                                std::atomic<float>* progress, std::atomic<bool>* cancel, char* msg, size_t msgSize,
                                RenderTimes* times) const {
    if (msg && msgSize) msg[0] = 0;
    RenderTimes localTimes;
    RenderTimes& tm = times ? *times : localTimes;
    tm = RenderTimes{};

    const int sr = options.sampleRate > 0 ? options.sampleRate : 44100;
    const double L = double(project.lengthSec()) + 0.05;
    const double E = L + delayTail(project);
    const double s0 = options.startSec > 0 ? options.startSec : 0.0;
    double s1 = options.endSec > options.startSec ? options.endSec : E;
    if (s1 <= s0) s1 = s0 + 0.05;
    if ((project.clips.empty() && !project.hasMidiNotes()) || E <= 0) {
        fail(msg, msgSize, "Nothing to render (no clips or notes)");
        return false;
    }

    // The longest render: one day. Damaged times must end in a message, not in an
    // allocation that cannot succeed or an empty file reported as done.
    if (!(s1 - s0 <= kMaxRenderSec)) {
        fail(msg, msgSize, "The render would last more than 24 hours");
        return false;
    }
    const long N = long(std::floor((s1 - s0) * sr));
    if (N <= 0) {
        fail(msg, msgSize, "Nothing to render (empty range)");
        return false;
    }
    std::vector<float> mixBuf, trackBuf;
    try {
        mixBuf.assign(size_t(N), 0.0f);
        trackBuf.assign(size_t(N), 0.0f);
    } catch (const std::bad_alloc&) {
        char text[128];
        std::snprintf(text, sizeof text, "Not enough memory to render %.0f seconds", s1 - s0);
        fail(msg, msgSize, text);
        return false;
    }
    std::vector<float> noteBuf;
    const size_t clipCount = project.clips.size();
    size_t clipsDone = 0;  // clips that passed the skip tests, for the progress
    const SoundFont* bank = sf2.load();

    const bool anySolo =
        std::any_of(project.tracks.begin(), project.tracks.end(), [](const Track& x) { return x.solo; });
    for (const Track& track : project.tracks) {
        if (track.mute || (anySolo && !track.solo)) continue;  // Project::trackAudible without a scan per track
        if (cancel && cancel->load()) {
            fail(msg, msgSize, "Cancelled");
            return false;
        }
        std::fill(trackBuf.begin(), trackBuf.end(), 0.0f);
        bool touched = false;  // a silent track stays silent through fresh effects, so it is left out

        // Audio clips of this track, in clip order.
        auto t0 = Clock::now();
        for (const Clip& c : project.clips) {
            if (c.trackId != track.id) continue;
            if (cancel && cancel->load()) {
                fail(msg, msgSize, "Cancelled");
                return false;
            }
            const Sample* smp = project.sampleById(c.sampleId);
            if (!smp || smp->data.empty() || c.srcEnd - c.srcStart <= 0 || c.length <= 0) continue;
            if (double(c.start) + double(c.length) <= s0) continue;
            renderClip(c, *smp, track.gain, s0, sr, trackBuf.data(), N);
            touched = true;
            ++clipsDone;
            if (progress) progress->exchange(0.4f + 0.6f * float(clipsDone) / float(clipCount));
        }
        tm.clips += secondsSince(t0);

        // Notes of a MIDI track, once per pattern instance.
        t0 = Clock::now();
        if (track.kind == kTrackMidi && !track.notes.empty()) {
            const bool builtIn = isSynthPlugin(track.instrument.c_str());
            for (const MidiPatternClip& inst : project.midiClips) {
                if (inst.trackId != track.id) continue;
                for (const MidiNote& note : track.notes) {
                    if (cancel && cancel->load()) {
                        fail(msg, msgSize, "Cancelled");
                        return false;
                    }
                    if (note.start >= inst.length) continue;
                    const int key = note.pitch + track.transpose;
                    const float a = track.gain * note.velocity;
                    const double u = double(inst.start) + double(note.start) - s0;
                    if (double(note.length) + u <= 0) continue;
                    noteBuf.clear();
                    if (builtIn) {
                        SynthParams params = track.synth;
                        for (const AutomationLane& lane : track.automation)
                            if (lane.param >= 0 && lane.param < 4)
                                params[lane.param] = lane.valueAt(note.start, track.synth[lane.param]);
                        synthRenderNoteAutomated(track.instrument.c_str(), track.program, key, a, note.length, sr,
                                                 noteBuf, params, track.automation, note.start);
                    } else {
                        if (!bank || bank->samples.empty()) continue;
                        const SfRegion* r = sf2PickRegion(*bank, track.program, key, int(note.velocity * 127));
                        if (!r) continue;
                        sf2RenderNote(*bank, *r, key, a, note.length, sr, noteBuf);
                    }
                    if (noteBuf.empty()) continue;
                    const long k0 = long(std::floor(std::max(u, 0.0) * sr));
                    const long count = std::min<long>(long(noteBuf.size()), N - k0);
                    for (long i = 0; i < count; ++i) trackBuf[size_t(k0 + i)] += noteBuf[size_t(i)];
                    touched = true;
                }
            }
        }
        tm.notes += secondsSince(t0);

        // A fresh effect bus, so every render starts from silent memories.
        if (!touched) continue;
        t0 = Clock::now();
        FxBus bus;
        bus.setFx(track.fx, sr);
        if (!bus.fx.bypass) {
            // In blocks, so a cancel is seen within a fraction of a second on long mixes.
            for (size_t i = 0; i < trackBuf.size(); i += 65536) {
                if (cancel && cancel->load()) {
                    fail(msg, msgSize, "Cancelled");
                    return false;
                }
                const size_t end = std::min(trackBuf.size(), i + 65536);
                for (size_t k = i; k < end; ++k) bus.processFrame(trackBuf[k]);
            }
        }
        // Runaway effect settings can overflow; nothing non-finite leaves a track.
        for (size_t i = 0; i < mixBuf.size(); ++i) mixBuf[i] += std::isfinite(trackBuf[i]) ? trackBuf[i] : 0.0f;
        tm.effects += secondsSince(t0);
    }
    trackBuf = std::vector<float>();
    // The final clip, as on the output device: every writer gets finite values within +-1.
    for (float& v : mixBuf) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;

    auto t0 = Clock::now();
    const bool ok = encodeMixdown(path, mixBuf.data(), mixBuf.size(), sr, options, msg, msgSize);
    tm.encode = secondsSince(t0);
    if (ok && progress) progress->exchange(1.0f);
    return ok;
}

}  // namespace qd
