// Cost of one undo step (two snapshots and a push) and of the project length
// query on a large project: 200 tracks, 5,000 clips, 20,000 notes.
#include <benchmark/benchmark.h>

#include "app/app.h"

namespace {

void buildLargeProject(qd::Project& p) {
    for (int t = 0; t < 200; ++t) {
        int id = p.addTrack("T" + std::to_string(t));
        if (t >= 150) p.trackById(id)->kind = 1;
    }
    for (int i = 0; i < 5000; ++i) {
        qd::Clip c;
        c.trackId = p.tracks[size_t(i % 150)].id;
        c.start = float(i % 97) * 1.5f;
        c.length = 1.0f;
        c.srcEnd = 1.0f;
        c.name = "clip";
        p.addClip(c);
    }
    for (int i = 0; i < 20000; ++i) {
        qd::MidiNote n;
        n.pitch = 36 + i % 48;
        n.start = float(i % 400) * 0.125f;
        p.addMidiNote(p.tracks[size_t(150 + i % 50)].id, n);
    }
    for (int t = 150; t < 200; ++t) {
        qd::MidiPatternClip m;
        m.trackId = p.tracks[size_t(t)].id;
        m.lengthBars = 4;
        p.addMidiClip(m);
    }
}

void BM_DoChange(benchmark::State& state) {
    static qd::App app;
    if (app.project.tracks.empty()) buildLargeProject(app.project);
    for (auto _ : state) {
        app.doChange("Move clips", [&] { app.project.clips[0].start += 0.001f; });
    }
}
BENCHMARK(BM_DoChange)->Unit(benchmark::kMillisecond);

void BM_LengthSec(benchmark::State& state) {
    qd::Project p;
    buildLargeProject(p);
    for (auto _ : state) benchmark::DoNotOptimize(p.lengthSec());
}
BENCHMARK(BM_LengthSec)->Unit(benchmark::kMicrosecond);

}  // namespace
