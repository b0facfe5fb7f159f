// Offline mixdown: the project is rendered in time blocks. Within a block every
// audible track computes its clips and notes straight into its own block buffer
// and runs it through its effect bus; the tracks are then summed in track order
// and the block goes to the sink. Clip read positions, sounding notes and effect
// memories carry over from block to block, so the mix is the same as one render
// of the whole range, while memory depends on the block and track count only.
//
// The work runs on a pool of worker threads, one round per block, with three kinds
// of items: the tracks of this block (clips, sounding notes, effects), the notes
// that start in the next block, each on its own (a synthesizer note is the largest
// single piece of work), and the sum and hand-over of the previous block, so that
// encoding overlaps rendering. Items are taken costliest first, as measured so
// far. The sum is always taken in track order, which keeps the result
// bit-identical whatever the thread count.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>

#include "audio/denormals.h"
#include "audio/engine.h"
#include "audio/fx.h"

namespace qd {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void fail(char* msg, size_t size, const char* text) {
    if (msg && size) std::snprintf(msg, size, "%s", text);
}

// Length of the tail that lets every audible track's effects ring out (80 dB down).
double effectsTail(const Project& p) {
    double T = 0;
    const bool solo = p.anySolo();
    for (const Track& t : p.tracks) {
        if (!Project::trackAudible(t, solo)) continue;
        for (int id : t.fx.chain) {
            const FxUnit& u = fxUnitFor(id);
            if (u.tailSeconds) T = std::max(T, u.tailSeconds(t.fx));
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
    long plainFrom = 0, plainTo = 0;  // clip frames outside both fades (gain exactly 1)
    long i = 0;                       // next clip frame
    bool done = false;
};

// Clip frame i lies at this time in the clip, as the fades measure it.
inline float clipTime(long i, int sr) { return float(double(i) / sr); }

// The clip frames [plainFrom, plainTo) where neither fade applies. The time rises
// with the frame, so each fade covers one end; the bounds are found from an
// estimate by testing the very conditions runClip applies to each frame.
void findPlainStretch(ClipRun& r, int sr) {
    const Clip& c = *r.clip;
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
    findPlainStretch(r, sr);
    return r;
}

// The clip's source value at read position `pos` (0 outside the sample).
inline float clipValue(const ClipRun& r, bool reversed) {
    const long idx = long(r.pos);
    if (idx < 0 || idx >= r.n) return 0.0f;
    const float* data = r.data;
    const float f = float(r.pos - double(idx));
    if (!reversed) return idx == r.n - 1 ? data[idx] : data[idx] + (data[idx + 1] - data[idx]) * f;
    return data[idx] + ((idx > 0 ? data[idx - 1] : data[0]) - data[idx]) * f;
}

// Adds the clip's output frames in [b0, b1) into buf (buf[0] is frame b0); the
// read position runs on exactly as in one pass over the whole clip.
void runClip(ClipRun& r, int sr, long b0, long b1, float* buf) {
    const Clip& c = *r.clip;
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
                buf[r.base + r.i - b0] += clipValue(r, reversed) * r.gain;
            }
            continue;
        }
        if (reversed && long(r.pos) < r.firstIdx) break;
        if (k >= 0) {
            const float value = clipValue(r, reversed);
            const float t = clipTime(r.i, sr);
            float g = 1.0f;
            if (fadeIn && t < c.fadeIn) g *= fadeCurveValue(c.fadeCurve, std::clamp(t / c.fadeIn, 0.0f, 1.0f));
            if (fadeOut) {
                const float rem = c.length - t;
                if (rem < 0) g = 0;
                else if (rem < c.fadeOut) g *= fadeCurveValue(c.fadeCurve, std::min(1.0f, rem / c.fadeOut));
            }
            buf[k - b0] += value * g * r.gain;
        }
        ++r.i, r.pos += r.step;
    }
    r.done = true;
}

// A note of a pattern instance, due at output frame k0.
struct NoteStart {
    long k0 = 0;
    long frames = 0;   // what can sound of it before the render ends (a note may last far longer)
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
    std::vector<float> bufs[2];  // even and odd blocks: one is summed while the other renders
    double clipSec = 0, noteSec = 0, fxSec = 0;
    double lastSec = 0;  // the track round of the previous block
};

// A note rendered in the first round of a block, for its track's second round.
struct NoteJob {
    size_t track = 0;
    size_t note = 0;  // in the track's notes
    SoundingNote out;
    double sec = 0;
};

void renderNote(const TrackRender& tr, const NoteStart& s, const SoundFont* bank, int sr, std::vector<float>& out) {
    const Track& track = *tr.track;
    const MidiNote& note = *s.note;
    const int key = note.pitch + track.transpose;
    const float a = track.gain * note.velocity;
    if (tr.builtIn) {
        const SynthParams params = automatedKnobs(track.synth, track.automation, note.start);
        synthRenderNoteAutomated(track.instrument.c_str(), track.program, key, a, note.length, sr, out, params,
                                 track.automation, note.start, size_t(s.frames));
    } else {
        sf2RenderNote(*bank, *s.region, key, a, note.length, sr, out, size_t(s.frames));
    }
}

// Renders frames [b0, b1) of one track into `out`: clips, then notes (the new
// ones rendered the round before: jobs[from, to)), then effects.
void renderTrackBlock(TrackRender& tr, std::vector<float>& out, std::vector<NoteJob>& jobs, size_t from, size_t to,
                      int sr, long b0, long b1) {
    FlushDenormals flush;
    const auto start = Clock::now();
    const size_t len = size_t(b1 - b0);
    out.assign(len, 0.0f);
    float* buf = out.data();

    auto t0 = Clock::now();
    for (ClipRun& r : tr.clips)
        if (!r.done) runClip(r, sr, b0, b1, buf);
    tr.clipSec += secondsSince(t0);

    t0 = Clock::now();
    for (size_t j = from; j < to; ++j) {
        SoundingNote& sn = jobs[j].out;
        tr.noteSec += jobs[j].sec;
        if (sn.data.empty()) continue;
        auto at = std::upper_bound(tr.sounding.begin(), tr.sounding.end(), sn.order,
                                   [](size_t o, const SoundingNote& x) { return o < x.order; });
        tr.sounding.insert(at, std::move(sn));
    }
    for (size_t j = 0; j < tr.sounding.size();) {
        SoundingNote& sn = tr.sounding[j];
        const long end = sn.k0 + long(sn.data.size());
        const long lo = std::max(sn.k0, b0), hi = std::min(end, b1);
        for (long k = lo; k < hi; ++k) buf[k - b0] += sn.data[size_t(k - sn.k0)];
        if (end <= b1) tr.sounding.erase(tr.sounding.begin() + long(j));
        else ++j;
    }
    tr.noteSec += secondsSince(t0);

    t0 = Clock::now();
    fxProcessBlock(tr.bus, buf, len);
    tr.fxSec += secondsSince(t0);
    tr.lastSec = secondsSince(start);
}

void renderNoteJob(const std::vector<TrackRender>& tracks, NoteJob& job, const SoundFont* bank, int sr) {
    FlushDenormals flush;
    const auto t0 = Clock::now();
    const TrackRender& tr = tracks[job.track];
    const NoteStart& s = tr.notes[job.note];
    job.out.order = s.order;
    job.out.k0 = s.k0;
    renderNote(tr, s, bank, sr, job.out.data);
    job.sec = secondsSince(t0);
}

// Helper threads that run numbered items together with the calling thread, one
// round at a time; items are taken from a shared counter in the order given.
struct WorkerPool {
    std::mutex m;
    std::condition_variable wake, finished;
    const std::function<void(size_t)>* job = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    uint64_t round = 0;
    size_t active = 0;  // helpers not yet through the current round
    bool quit = false;
    std::vector<std::thread> helpers;

    explicit WorkerPool(unsigned threads) {
        for (unsigned h = 1; h < threads; ++h) helpers.emplace_back([this] { helperLoop(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lk(m);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers) t.join();
    }
    void take() {
        for (size_t i; (i = next.fetch_add(1)) < count;) (*job)(i);
    }
    void helperLoop() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lk(m);
                wake.wait(lk, [&] { return quit || round != seen; });
                if (quit) return;
                seen = round;
            }
            take();
            std::lock_guard<std::mutex> lk(m);
            if (--active == 0) finished.notify_one();
        }
    }
    // Runs f(0) .. f(n - 1) and returns when all have finished.
    void run(size_t n, const std::function<void(size_t)>& f) {
        if (n == 0) return;
        if (n == 1 || helpers.empty()) {
            for (size_t i = 0; i < n; ++i) f(i);
            return;
        }
        {
            std::lock_guard<std::mutex> lk(m);
            job = &f;
            count = n;
            next.store(0);
            active = helpers.size();
            ++round;
        }
        wake.notify_all();
        take();
        std::unique_lock<std::mutex> lk(m);
        finished.wait(lk, [&] { return active == 0; });
    }
};

// Seconds of a note that are rendered.
double noteSeconds(const NoteStart& s, int sr) { return std::min(double(s.note->length), double(s.frames) / sr); }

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
            // Sized once: a long song schedules tens of thousands of note starts, and a
            // vector grown by doubling would hold up to twice that at its peak.
            size_t starts = 0;
            for (const MidiPatternClip& inst : project.midiClips)
                if (inst.trackId == track.id) starts += track.notes.size();
            tr.notes.reserve(starts);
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
                    s.frames = N - s.k0;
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
    const double E = L + effectsTail(project);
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
    // Notes are items of their own, so even one track can keep two threads busy.
    size_t work = tracks.size();
    for (const TrackRender& tr : tracks) work += tr.notes.size();
    threads = std::clamp(threads, 1u, unsigned(std::clamp<size_t>(work, 1, 64)));
    WorkerPool pool(threads);

    // The sum of a finished block, always in track order, handed to the sink.
    std::vector<float> mix;
    bool sinkFailed = false;
    double finishSec = 0;
    auto finishBlock = [&](long b0, long b1, int side) {
        const auto t0 = Clock::now();
        mix.assign(size_t(b1 - b0), 0.0f);
        for (const TrackRender& tr : tracks) {
            const std::vector<float>& buf = tr.bufs[side];
            // Runaway effect settings can overflow; nothing non-finite leaves a track.
            for (size_t i = 0; i < mix.size(); ++i) mix[i] += std::isfinite(buf[i]) ? buf[i] : 0.0f;
        }
        // Clipped as on the output device: every writer gets finite values within +-1.
        for (float& v : mix) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        if (!sink.write(mix.data(), mix.size())) sinkFailed = true;
        else if (control.progress) control.progress->exchange(0.4f + 0.6f * float(b1) / float(N));
        finishSec = secondsSince(t0);
    };

    // The notes of each block are rendered in the round before it: jobs[side] with
    // jobStart[side][t] the first of track t's (in note order).
    std::vector<NoteJob> jobs[2];
    std::vector<size_t> jobStart[2] = {std::vector<size_t>(tracks.size() + 1), std::vector<size_t>(tracks.size() + 1)};
    auto collectNotes = [&](int side, long end) {
        jobs[side].clear();
        for (size_t t = 0; t < tracks.size(); ++t) {
            TrackRender& tr = tracks[t];
            jobStart[side][t] = jobs[side].size();
            for (; tr.nextNote < tr.notes.size() && tr.notes[tr.nextNote].k0 < end; ++tr.nextNote) {
                NoteJob j;
                j.track = t;
                j.note = tr.nextNote;
                jobs[side].push_back(std::move(j));
            }
        }
        jobStart[side][tracks.size()] = jobs[side].size();
    };
    // Seconds of rendering per second of note, to weigh the note items.
    double noteCost = 0.003, noteDone = 0, noteSpent = 0;

    struct Item {
        int kind = 0;  // 0 hand-over, 1 note, 2 track
        size_t index = 0;
        double cost = 0;
    };
    std::vector<Item> items;
    collectNotes(0, std::min(N, B));
    {
        const std::function<void(size_t)> first = [&](size_t i) { renderNoteJob(tracks, jobs[0][i], bank, sr); };
        pool.run(jobs[0].size(), first);
    }
    long prev0 = -1, prev1 = -1;  // the block still to be summed and handed over
    int prevSide = 0;
    for (long b0 = 0, blk = 0; b0 < N; b0 += B, ++blk) {
        if (control.cancel && control.cancel->load()) {
            fail(msg, msgSize, "Cancelled");
            return false;
        }
        const long b1 = std::min(N, b0 + B);
        const int side = int(blk & 1), other = 1 - side;
        for (const NoteJob& j : jobs[side]) {
            noteSpent += j.sec;
            noteDone += noteSeconds(tracks[j.track].notes[j.note], sr);
        }
        if (noteDone > 0 && noteSpent > 0) noteCost = noteSpent / noteDone;
        if (b1 < N) collectNotes(other, std::min(N, b1 + B));
        else jobs[other].clear();

        items.clear();
        if (prev1 > prev0) items.push_back(Item{0, 0, finishSec});
        for (size_t j = 0; j < jobs[other].size(); ++j) {
            const NoteJob& nj = jobs[other][j];
            items.push_back(Item{1, j, noteCost * noteSeconds(tracks[nj.track].notes[nj.note], sr)});
        }
        for (size_t t = 0; t < tracks.size(); ++t) items.push_back(Item{2, t, tracks[t].lastSec});
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.cost > b.cost; });
        const std::function<void(size_t)> round = [&](size_t i) {
            const Item& it = items[i];
            if (it.kind == 0) {
                finishBlock(prev0, prev1, other);
            } else if (it.kind == 1) {
                renderNoteJob(tracks, jobs[other][it.index], bank, sr);
            } else {
                const size_t t = it.index;
                renderTrackBlock(tracks[t], tracks[t].bufs[side], jobs[side], jobStart[side][t],
                                 jobStart[side][t + 1], sr, b0, b1);
            }
        };
        pool.run(items.size(), round);
        if (sinkFailed) return false;
        prev0 = b0, prev1 = b1, prevSide = side;
    }
    if (prev1 > prev0) finishBlock(prev0, prev1, prevSide);
    if (sinkFailed) return false;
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
