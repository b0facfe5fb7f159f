// Time-stretch cost and latency.
//   stretch_cost: Rubber Band's offline engine at its highest quality (R3,
//        "finer"), as the offline render and the playback worker use it, over
//        20 s of a mixed signal (a chord, a bass line and clicks) at 44.1 kHz,
//        mono and stereo, at ratios 0.8 and 1.25; "cpu_s_per_s" is the CPU
//        seconds spent per second of stretched audio made.
//   edit_to_heard: a 4-bar loop (8 s at 120 bpm) on a track; its stretch is
//        changed and the worker makes the new audio while the GUI polls each
//        frame as the transport does (every 16 ms, a 60 Hz frame), then builds
//        the plan the audio thread takes at its next block; "latency_ms" is the
//        time from the edit to that plan (the next audio block adds at most
//        its own length, 5.8 ms at 256 frames).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "audio/play_plan.h"
#include "audio/stretch.h"
#include "audio/stretch_cache.h"

namespace {

using namespace qd;

Sample mixedSignal(double seconds, bool stereo) {
    Sample s;
    s.id = 1;
    s.rate = 44100;
    const size_t n = size_t(seconds * s.rate);
    s.data.resize(n);
    if (stereo) s.right.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / s.rate;
        const double beat = std::fmod(t, 0.5);
        double v = 0.1 * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t) + std::sin(2 * M_PI * 392.0 * t));
        v += 0.2 * std::sin(2 * M_PI * (55.0 * (1 + int(t * 2) % 4)) * t);
        v += 0.5 * std::exp(-beat * 80) * std::sin(2 * M_PI * 1800 * beat);
        s.data[i] = float(v);
        if (stereo) s.right[i] = float(0.8 * v + 0.1 * std::sin(2 * M_PI * 440 * t));
    }
    return s;
}

void BM_StretchCost(benchmark::State& state) {
    const bool stereo = state.range(0) == 2;
    const float ratio = float(state.range(1)) / 100.0f;
    const Sample s = mixedSignal(20.0, stereo);
    Clip c;
    c.srcEnd = 20.0f;
    c.stretch = ratio;
    const StretchKey key = stretchKeyOf(s, c);
    double cpu = 0, made = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        StretchedAudio a = stretchFrames(s, key);
        cpu += double(std::clock() - c0) / CLOCKS_PER_SEC;
        made += double(a.data.size()) / s.rate;
        benchmark::DoNotOptimize(a.data.data());
    }
    state.counters["cpu_s_per_s"] = cpu / made;
    state.counters["channels"] = stereo ? 2 : 1;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_StretchCost)->Args({1, 80})->Args({1, 125})->Args({2, 80})->Args({2, 125})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EditToHeard(benchmark::State& state) {
    const bool stereo = state.range(0) == 2;
    Project p;
    const int sid = p.addSample(mixedSignal(8.0, stereo));
    Clip c;
    c.sampleId = sid;
    c.trackId = p.addTrack("Loop");
    c.srcEnd = c.length = 8.0f;
    const int clipId = p.addClip(c);
    StretchCache cache;
    PlanOptions o;
    o.stretched = [&](const Sample& smp, const Clip& clip) { return cache.lookup(smp, clip); };
    double total = 0, worst = 0;
    int edits = 0;
    float ratio = 1.0f;
    for (auto _ : state) {
        ratio += 0.01f;  // a new stretch each time: nothing made before
        p.clipById(clipId)->stretch = ratio;
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t g = cache.generation();
        PlayPlan plan = buildPlayPlan(p, SoundFontSet{}, 44100, o);  // the frame of the edit
        while (cache.generation() == g) std::this_thread::sleep_for(std::chrono::milliseconds(16));
        plan = buildPlayPlan(p, SoundFontSet{}, 44100, o);  // the frame that sees it made
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (plan.stretches.empty() || plan.stretches[0]->key.ratio != ratio) state.SkipWithError("the plan lacks the new stretch");
        total += ms;
        worst = std::max(worst, ms);
        ++edits;
    }
    state.counters["latency_ms"] = total / std::max(1, edits);
    state.counters["worst_latency_ms"] = worst;
    state.counters["channels"] = stereo ? 2 : 1;
}
BENCHMARK(BM_EditToHeard)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
