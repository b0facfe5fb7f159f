// Cost per sample of one synthesizer voice (every program of every bank, with
// the knob filter, attack and release active) and of one track's effect bus
// running all seven effects: sample by sample, including the per-frame ensure
// the mixer makes, and over whole blocks, alone and paired.
// Each is repeated 12 times; the "min" row is the least disturbed run on a
// shared machine, "median" the typical one. Divide the time by 4410 for ns/sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "audio/fx.h"
#include "instruments/synth.h"

namespace {

constexpr int kBlock = 4410;

double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_SynthVoice(benchmark::State& state) {
    const int patch = int(state.range(0)), program = int(state.range(1));
    const qd::SynthParams knobs{0.6f, 0.3f, 0.2f, 0.2f};
    qd::SynthState s = qd::synthStartNote(patch, program, 60, 3600.0, knobs);
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) sink += qd::synthFrame(s, 44100);
        benchmark::DoNotOptimize(sink);
        if (s.time > 60) s = qd::synthStartNote(patch, program, 60, 3600.0, knobs);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(std::string(qd::kSynthBankNames[patch]) + " " + qd::synthProgramName(patch, program));
}

void synthArgs(benchmark::internal::Benchmark* b) {
    for (int patch = 0; patch < 4; ++patch)
        for (int p = 0; p < qd::synthProgramCount(patch); ++p) b->Args({patch, p});
}
BENCHMARK(BM_SynthVoice)
    ->Apply(synthArgs)
    ->MinTime(0.05)
    ->Repetitions(12)
    ->ComputeStatistics("min", minOf)
    ->ReportAggregatesOnly(true);

void BM_FxBusAllSeven(benchmark::State& state) {
    qd::TrackFX fx;
    fx.chain = {0, 1, 2, 3, 4, 5, 6};
    qd::FxBus bus;
    bus.setFx(fx, 44100);
    float x = 0.3f, sink = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            x = float(int32_t(seed)) * (0.5f / 2147483648.0f);
            bus.ensure(44100);
            bus.processFrame(x);
            sink += x;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FxBusAllSeven)->MinTime(0.05)->Repetitions(12)->ComputeStatistics("min", minOf)->ReportAggregatesOnly(true);

// The same bus over whole blocks of 4410 samples (the offline renderer's form);
// with range(0) = 1, two buses of the same chain side by side (the mixer's).
void BM_FxBlockAllSeven(benchmark::State& state) {
    const bool pair = state.range(0) == 1;
    qd::TrackFX fx;
    fx.chain = {0, 1, 2, 3, 4, 5, 6};
    qd::FxBus a, b;
    a.setFx(fx, 44100);
    fx.set("dist.drive", 4.0f);
    b.setFx(fx, 44100);
    std::vector<float> xa(kBlock), xb(kBlock);
    uint32_t seed = 1;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            xa[size_t(i)] = float(int32_t(seed)) * (0.5f / 2147483648.0f);
            xb[size_t(i)] = -xa[size_t(i)];
        }
        a.ensure(44100);
        if (pair) {
            b.ensure(44100);
            qd::fxProcessBlockPair(a, xa.data(), b, xb.data(), kBlock);
        } else {
            qd::fxProcessBlock(a, xa.data(), kBlock);
        }
        benchmark::DoNotOptimize(xa.data());
        benchmark::DoNotOptimize(xb.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * (pair ? 2 : 1));
}
BENCHMARK(BM_FxBlockAllSeven)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(0.05)
    ->Repetitions(12)
    ->ComputeStatistics("min", minOf)
    ->ReportAggregatesOnly(true);

}  // namespace
