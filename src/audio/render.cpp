// Offline mixdown: the project's plan is rendered in time blocks by the block
// renderer the live sequencer uses (block_render.h). Within a block every
// audible track renders its clips and notes into its own block buffer and runs
// it through its effect bus; the tracks are then summed in track order into the
// two channels, each placed by its pan, and the block goes to the sink. Read positions, sounding notes and effect memories
// carry over from block to block, so the mix is the same as one render of the
// whole range, and the same as live playback, while memory depends on the
// block and track count only.
//
// The tracks of a block run on a pool of worker threads, together with the sum
// and hand-over of the previous block, so that encoding overlaps rendering.
// Items are taken costliest first, as measured so far. The sum is always taken
// in track order, which keeps the result bit-identical whatever the thread count.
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
#include "audio/block_render.h"
#include "audio/fx.h"
#include "audio/play_plan.h"

namespace qd {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void fail(char* msg, size_t size, const char* text) {
    if (msg && size) std::snprintf(msg, size, "%s", text);
}

// Everything one track carries from block to block.
struct TrackRender {
    const PlanTrack* track = nullptr;
    TrackPlay play;
    std::vector<float> bufs[2];   // even and odd blocks: one is summed while the other renders
    std::vector<float> bufsR[2];  // the right channel of a stereo track
    double secs[3] = {0, 0, 0};  // clips, notes, effects
    double lastSec = 0;          // the track round of the previous block
};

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
    double E = L + planEffectsTail(project);
    const double s0 = options.startSec > 0 ? options.startSec : 0.0;
    if ((project.clips.empty() && !project.hasMidiNotes()) || E <= 0) {
        fail(msg, msgSize, "Nothing to render (no clips or notes)");
        return false;
    }
    const PlayPlan plan = buildPlayPlan(project, soundFontSet(), sr);
    // The plan's end also covers the releases of SoundFont notes that ring past the song.
    E = std::max(E, double(plan.endFrame) / sr);
    double s1 = options.endSec > options.startSec ? options.endSec : E;
    if (s1 <= s0) s1 = s0 + 0.05;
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

    const long P0 = frameAt(s0, sr);
    std::vector<TrackRender> tracks(plan.tracks.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
        TrackRender& tr = tracks[t];
        tr.track = &plan.tracks[t];
        tr.play.trackId = tr.track->trackId;
        tr.play.bus.setFx(tr.track->fx, sr);  // a fresh bus: every render starts from silent memories
        if (tr.track->stereo) {
            tr.play.busR.setFx(tr.track->fx, sr);
            tr.play.busR.markRight();
        }
        tr.play.voices.reserve(tr.track->maxVoices);
        seekTrack(tr.play, *tr.track, P0, true, sr);
    }
    if (!sink.begin(size_t(N), sr)) return false;  // the sink wrote its message

    const long B = control.blockFrames > 0 ? long(control.blockFrames) : kRenderBlockFrames;
    unsigned threads = control.threads > 0 ? unsigned(control.threads) : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, unsigned(std::clamp<size_t>(tracks.size() + 1, 1, 64)));
    WorkerPool pool(threads);

    // The sum of a finished block, always in track order, handed to the sink.
    std::vector<float> mix, mixR;
    bool sinkFailed = false;
    double finishSec = 0;
    auto finishBlock = [&](long b0, long b1, int side) {
        const auto t0 = Clock::now();
        mix.assign(size_t(b1 - b0), 0.0f);
        mixR.assign(size_t(b1 - b0), 0.0f);
        for (const TrackRender& tr : tracks)
            mixTrackOutput(*tr.track, P0 + b0, tr.bufs[side].data(), tr.track->stereo ? tr.bufsR[side].data() : nullptr,
                           mix.data(), mixR.data(), mix.size());
        // Clipped as on the output device: every writer gets finite values within +-1.
        for (float& v : mix) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        for (float& v : mixR) v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        if (!sink.write(mix.data(), mixR.data(), mix.size())) sinkFailed = true;
        else if (control.progress) control.progress->exchange(0.4f + 0.6f * float(b1) / float(N));
        finishSec = secondsSince(t0);
    };

    struct Item {
        int kind = 0;  // 0 hand-over, 2 track
        size_t index = 0;
        double cost = 0;
    };
    std::vector<Item> items;
    long prev0 = -1, prev1 = -1;  // the block still to be summed and handed over
    int prevSide = 0;
    for (long b0 = 0, blk = 0; b0 < N; b0 += B, ++blk) {
        if (control.cancel && control.cancel->load()) {
            fail(msg, msgSize, "Cancelled");
            return false;
        }
        const long b1 = std::min(N, b0 + B);
        const int side = int(blk & 1), other = 1 - side;
        items.clear();
        if (prev1 > prev0) items.push_back(Item{0, 0, finishSec});
        for (size_t t = 0; t < tracks.size(); ++t) items.push_back(Item{2, t, tracks[t].lastSec});
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.cost > b.cost; });
        const std::function<void(size_t)> round = [&](size_t i) {
            const Item& it = items[i];
            if (it.kind == 0) {
                finishBlock(prev0, prev1, other);
                return;
            }
            FlushDenormals flush;
            const auto t0 = Clock::now();
            TrackRender& tr = tracks[it.index];
            tr.bufs[side].resize(size_t(b1 - b0));
            if (tr.track->stereo) tr.bufsR[side].resize(size_t(b1 - b0));
            renderTrackFrames(tr.play, *tr.track, sr, P0 + b0, P0 + b1, tr.bufs[side].data(),
                              tr.track->stereo ? tr.bufsR[side].data() : nullptr, tr.secs);
            tr.lastSec = secondsSince(t0);
        };
        pool.run(items.size(), round);
        if (sinkFailed) return false;
        prev0 = b0, prev1 = b1, prevSide = side;
    }
    if (prev1 > prev0) finishBlock(prev0, prev1, prevSide);
    if (sinkFailed) return false;
    for (const TrackRender& tr : tracks) {
        tm.clips += tr.secs[0];
        tm.notes += tr.secs[1];
        tm.effects += tr.secs[2];
    }
    return true;
}

bool MixBuffer::begin(size_t totalFrames, int rate) {
    samples.clear();
    samples.reserve(totalFrames);
    right.clear();
    right.reserve(totalFrames);
    sampleRate = rate;
    return true;
}

bool MixBuffer::write(const float* left, const float* r, size_t frames) {
    samples.insert(samples.end(), left, left + frames);
    right.insert(right.end(), r, r + frames);
    return true;
}

}  // namespace qd
