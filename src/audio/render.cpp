// Offline mixdown: the project is rendered in time blocks. Within a block every
// audible track computes its clips and notes straight into its own block buffer
// and runs it through its effect bus; the tracks are then summed in track order
// and the block goes to the sink. Clip read positions, sounding notes and effect
// memories carry over from block to block, so the mix is the same as one render
// of the whole range, while memory depends on the block and track count only.
//
// Tracks of one block are independent, so they are spread over worker threads;
// the sum is always taken in track order, which keeps the result bit-identical
// whatever the thread count.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/denormals.h"
#include "audio/engine.h"
#include "audio/fx_block.h"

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
    const bool solo = p.anySolo();
    for (const Track& t : p.tracks) {
        if (!Project::trackAudible(t, solo)) continue;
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

// One clip being read, resumable at any output frame.
struct ClipRun {
    const Clip* clip = nullptr;
    const float* data = nullptr;
    long n = 0;         // source samples
    long M = 0;         // output frames of the clip
    long base = 0;      // output frame of the clip's frame 0 (may be negative)
    long firstIdx = 0;  // a reversed clip ends before this source index
    double step = 0, pos = 0;
    float gain = 1.0f;
    long i = 0;  // next clip frame
    bool done = false;
};

ClipRun startClip(const Clip& c, const Sample& smp, float trackGain, double s0, int sr) {
    ClipRun r;
    const double rs = smp.rate;
    r.clip = &c;
    r.data = smp.data.data();
    r.n = long(smp.data.size());
    const double d = c.start - s0;
    r.M = long(std::floor(float(sr) * c.length));
    r.step = (rs / sr) * double(c.srcEnd - c.srcStart) / double(c.length);
    if (c.reversed) r.step = -r.step;
    r.pos = c.reversed ? double(c.srcEnd) * rs : double(c.srcStart) * rs;
    r.firstIdx = long(std::floor(double(c.srcStart) * rs));
    r.base = d >= 0 ? long(std::floor(d * sr)) : -long(std::floor(-d * sr));
    r.gain = c.gain * trackGain;
    return r;
}

// Adds the clip's output frames in [b0, b1) into buf (buf[0] is frame b0); the
// read position runs on exactly as in one pass over the whole clip.
void runClip(ClipRun& r, int sr, long b0, long b1, float* buf) {
    const Clip& c = *r.clip;
    const bool fadeIn = c.fadeIn > 0, fadeOut = c.fadeOut > 0;
    const float* data = r.data;
    const long n = r.n;
    for (; r.i < r.M; ++r.i, r.pos += r.step) {
        const long k = r.base + r.i;
        if (k >= b1) return;  // resumes here with the next block
        const long idx = long(r.pos);
        if (c.reversed && idx < r.firstIdx) break;
        if (k < 0) continue;
        const float f = float(r.pos - double(idx));
        float value = 0;
        if (idx >= 0 && idx < n) {
            if (!c.reversed) value = idx == n - 1 ? data[idx] : data[idx] + (data[idx + 1] - data[idx]) * f;
            else value = data[idx] + ((idx > 0 ? data[idx - 1] : data[0]) - data[idx]) * f;
        }
        const float t = float(double(r.i) / sr);
        float g = 1.0f;
        if (fadeIn && t < c.fadeIn) g *= fadeCurveValue(c.fadeCurve, std::clamp(t / c.fadeIn, 0.0f, 1.0f));
        if (fadeOut) {
            const float rem = c.length - t;
            if (rem < 0) g = 0;
            else if (rem < c.fadeOut) g *= fadeCurveValue(c.fadeCurve, std::min(1.0f, rem / c.fadeOut));
        }
        buf[k - b0] += value * g * r.gain;
    }
    r.done = true;
}

// A note of a pattern instance, due at output frame k0.
struct NoteStart {
    long k0 = 0;
    size_t order = 0;  // position in (instance, note) order: notes are added in this order
    const MidiNote* note = nullptr;
    const SfRegion* region = nullptr;  // SoundFont tracks
};

// A rendered note still adding into the track.
struct SoundingNote {
    size_t order = 0;
    long k0 = 0;
    std::vector<float> data;
};

// Everything one track carries from block to block.
struct TrackRender {
    const Track* track = nullptr;
    bool builtIn = false;
    bool touched = false;  // has anything to play; a silent track is left out of the sum
    std::vector<ClipRun> clips;
    std::vector<NoteStart> notes;  // by k0
    size_t nextNote = 0;
    std::vector<SoundingNote> sounding;  // by order
    FxBus bus;
    std::vector<float> buf;  // this block
    double clipSec = 0, noteSec = 0, fxSec = 0;
};

void renderNote(const TrackRender& tr, const NoteStart& s, const SoundFont* bank, int sr, std::vector<float>& out) {
    const Track& track = *tr.track;
    const MidiNote& note = *s.note;
    const int key = note.pitch + track.transpose;
    const float a = track.gain * note.velocity;
    if (tr.builtIn) {
        const SynthParams params = automatedKnobs(track.synth, track.automation, note.start);
        synthRenderNoteAutomated(track.instrument.c_str(), track.program, key, a, note.length, sr, out, params,
                                 track.automation, note.start);
    } else {
        sf2RenderNote(*bank, *s.region, key, a, note.length, sr, out);
    }
}

// Renders frames [b0, b1) of one track into tr.buf: clips, then notes, then effects.
void renderTrackBlock(TrackRender& tr, const SoundFont* bank, int sr, long b0, long b1) {
    const size_t len = size_t(b1 - b0);
    tr.buf.assign(len, 0.0f);
    float* buf = tr.buf.data();

    auto t0 = Clock::now();
    for (ClipRun& r : tr.clips)
        if (!r.done) runClip(r, sr, b0, b1, buf);
    tr.clipSec += secondsSince(t0);

    t0 = Clock::now();
    for (; tr.nextNote < tr.notes.size() && tr.notes[tr.nextNote].k0 < b1; ++tr.nextNote) {
        const NoteStart& s = tr.notes[tr.nextNote];
        SoundingNote sn;
        sn.order = s.order;
        sn.k0 = s.k0;
        renderNote(tr, s, bank, sr, sn.data);
        if (sn.data.empty()) continue;
        auto at = std::upper_bound(tr.sounding.begin(), tr.sounding.end(), sn.order,
                                   [](size_t o, const SoundingNote& x) { return o < x.order; });
        tr.sounding.insert(at, std::move(sn));
    }
    for (size_t j = 0; j < tr.sounding.size();) {
        SoundingNote& sn = tr.sounding[j];
        const long end = sn.k0 + long(sn.data.size());
        const long from = std::max(sn.k0, b0), to = std::min(end, b1);
        for (long k = from; k < to; ++k) buf[k - b0] += sn.data[size_t(k - sn.k0)];
        if (end <= b1) tr.sounding.erase(tr.sounding.begin() + long(j));
        else ++j;
    }
    tr.noteSec += secondsSince(t0);

    t0 = Clock::now();
    fxProcessBlock(tr.bus, tr.buf.data(), tr.buf.size());
    tr.fxSec += secondsSince(t0);
}

// What each audible track will play in [s0, s0 + N/sr); false when cancelled.
bool prepareTracks(const Project& project, const SoundFont* bank, double s0, int sr, long N,
                   std::vector<TrackRender>& out) {
    const bool solo = project.anySolo();
    for (const Track& track : project.tracks) {
        if (!Project::trackAudible(track, solo)) continue;
        TrackRender tr;
        tr.track = &track;
        for (const Clip& c : project.clips) {
            if (c.trackId != track.id) continue;
            const Sample* smp = project.sampleById(c.sampleId);
            if (!smp || smp->data.empty() || c.srcEnd - c.srcStart <= 0 || c.length <= 0) continue;
            if (double(c.start) + double(c.length) <= s0) continue;
            tr.clips.push_back(startClip(c, *smp, track.gain, s0, sr));
            tr.touched = true;
        }
        if (track.kind == kTrackMidi && !track.notes.empty()) {
            tr.builtIn = isSynthPlugin(track.instrument.c_str());
            const bool sfReady = bank && !bank->samples.empty();
            size_t order = 0;
            for (const MidiPatternClip& inst : project.midiClips) {
                if (inst.trackId != track.id) continue;
                for (const MidiNote& note : track.notes) {
                    if (note.start >= inst.length) continue;
                    const double u = double(inst.start) + double(note.start) - s0;
                    if (double(note.length) + u <= 0) continue;
                    NoteStart s;
                    if (!tr.builtIn) {
                        if (!sfReady) continue;
                        s.region = sf2PickRegion(*bank, track.program, note.pitch + track.transpose,
                                                 int(note.velocity * 127));
                        if (!s.region) continue;
                    }
                    s.k0 = long(std::floor(std::max(u, 0.0) * sr));
                    s.order = order++;
                    s.note = &note;
                    // A note renders floor(length * rate) samples; one of none adds nothing.
                    if (note.length > 0 && std::floor(double(note.length) * sr) >= 1) tr.touched = true;
                    if (s.k0 < N) tr.notes.push_back(s);
                }
            }
            std::stable_sort(tr.notes.begin(), tr.notes.end(),
                             [](const NoteStart& a, const NoteStart& b) { return a.k0 < b.k0; });
        }
        if (!tr.touched) continue;
        tr.bus.setFx(track.fx, sr);  // a fresh bus: every render starts from silent memories
        out.push_back(std::move(tr));
    }
    return true;
}

constexpr double kMaxRenderSec = 86400.0;

}  // namespace

bool AudioEngine::renderMix(const Project& project, const MixdownOptions& options, MixSink& sink,
                            const RenderControl& control, char* msg, size_t msgSize) const {
    if (msg && msgSize) msg[0] = 0;
    RenderTimes localTimes;
    RenderTimes& tm = control.times ? *control.times : localTimes;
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
    const long N = std::max(0L, long(std::floor((s1 - s0) * sr)));
    if (N <= 0) {
        fail(msg, msgSize, "Nothing to render (empty range)");
        return false;
    }
    if (control.cancel && control.cancel->load()) {
        fail(msg, msgSize, "Cancelled");
        return false;
    }

    const SoundFont* bank = sf2.load();
    std::vector<TrackRender> tracks;
    prepareTracks(project, bank, s0, sr, N, tracks);
    if (!sink.begin(size_t(N), sr)) return false;  // the sink wrote its message

    const long B = control.blockFrames > 0 ? long(control.blockFrames) : kRenderBlockFrames;
    unsigned threads = control.threads > 0 ? unsigned(control.threads) : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, unsigned(std::max<size_t>(1, tracks.size())));
    std::vector<float> mix;
    for (long b0 = 0; b0 < N; b0 += B) {
        if (control.cancel && control.cancel->load()) {
            fail(msg, msgSize, "Cancelled");
            return false;
        }
        const long b1 = std::min(N, b0 + B);

        // Tracks are taken from a shared counter by this thread and the helpers.
        std::atomic<size_t> next{0};
        auto work = [&]() {
            FlushDenormals flush;
            for (size_t t; (t = next.fetch_add(1)) < tracks.size();) renderTrackBlock(tracks[t], bank, sr, b0, b1);
        };
        std::vector<std::thread> helpers;
        for (unsigned h = 1; h < threads; ++h) helpers.emplace_back(work);
        work();
        for (std::thread& th : helpers) th.join();

        // The sum, always in track order.
        mix.assign(size_t(b1 - b0), 0.0f);
        for (const TrackRender& tr : tracks)
            // Runaway effect settings can overflow; nothing non-finite leaves a track.
            for (size_t i = 0; i < mix.size(); ++i) mix[i] += std::isfinite(tr.buf[i]) ? tr.buf[i] : 0.0f;

        // The finished block of the mix, clipped as on the output device: every
        // writer gets finite values within +-1.
        for (float& v : mix) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        if (!sink.write(mix.data(), mix.size())) return false;
        if (control.progress) control.progress->exchange(0.4f + 0.6f * float(b1) / float(N));
    }
    for (const TrackRender& tr : tracks) {
        tm.clips += tr.clipSec;
        tm.notes += tr.noteSec;
        tm.effects += tr.fxSec;
    }
    return true;
}

bool MixBuffer::begin(size_t totalFrames, int rate) {
    samples.clear();
    samples.reserve(totalFrames);
    sampleRate = rate;
    return true;
}

bool MixBuffer::write(const float* mix, size_t frames) {
    samples.insert(samples.end(), mix, mix + frames);
    return true;
}

}  // namespace qd
