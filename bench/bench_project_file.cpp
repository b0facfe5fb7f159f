// Saving and opening a large project: 200 tracks, 10,000 clips, 20,000 notes and
// 2,000 automation points. Opening does not decode audio (the sample files are
// absent, so every sample becomes a placeholder). Goal: each under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "model/file_io.h"

namespace {

void buildLargeProject(qd::Project& p) {
    for (int i = 0; i < 40; ++i) {
        qd::Sample s;
        s.path = "/nonexistent/bench/sample_" + std::to_string(i) + ".wav";
        s.fadeInDefault = 0.01f;
        p.addSample(s);
    }
    for (int t = 0; t < 200; ++t) {
        int id = p.addTrack("Track \"" + std::to_string(t) + "\"");
        qd::Track& tr = *p.trackById(id);
        tr.fx.chain = {0, 1, 4};
        if (t >= 150) {
            tr.kind = 1;
            tr.instrument = "Dazar";
            tr.synth = {0.5f, 0.2f, 0.1f, 0.3f};
        }
    }
    for (int i = 0; i < 10000; ++i) {
        qd::Clip c;
        c.trackId = p.tracks[size_t(i % 150)].id;
        c.sampleId = p.samples[size_t(i % 40)].id;
        c.start = float(i / 150) * 1.5f;
        c.length = 1.0f;
        c.srcEnd = 1.0f;
        c.fadeIn = 0.01f;
        c.name = "clip " + std::to_string(i);
        c.note = i % 10 == 0 ? "a note with \"quotes\"" : "";
        p.addClip(c);
    }
    for (int t = 150; t < 200; ++t) {
        qd::MidiPatternClip m;
        m.trackId = p.tracks[size_t(t)].id;
        m.lengthBars = 4;
        p.addMidiClip(m);
    }
    for (int i = 0; i < 20000; ++i) {
        qd::MidiNote n;
        n.pitch = 36 + i % 48;
        n.start = float(i % 400) * 0.125f;
        p.addMidiNote(p.tracks[size_t(150 + i % 50)].id, n);
    }
    for (int i = 0; i < 2000; ++i) {
        qd::Track& t = p.tracks[size_t(150 + i % 50)];
        if (t.automation.empty()) t.automation.push_back({0, {}});
        t.automation[0].points.push_back({float(i / 50) * 0.25f, float(i % 7) / 7.0f});
    }
}

struct Folder {
    std::string path;
    Folder() {
        char tmpl[] = "/tmp/vandrel-bench-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

void BM_SaveProject(benchmark::State& state) {
    Folder dir;
    qd::App app;
    buildLargeProject(app.project);
    const std::string path = dir.path + "/large.qdmp";
    for (auto _ : state)
        if (!app.saveProjectPath(path)) state.SkipWithError("save failed");
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_BuildProjectText(benchmark::State& state) {
    qd::Project p;
    buildLargeProject(p);
    for (auto _ : state) benchmark::DoNotOptimize(qd::buildProjectText(p, {}));
}
BENCHMARK(BM_BuildProjectText)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state) {
    Folder dir;
    qd::App app;
    buildLargeProject(app.project);
    const std::string path = dir.path + "/large.qdmp";
    app.saveProjectPath(path);
    for (auto _ : state)
        if (!app.openProjectPath(path)) state.SkipWithError("open failed");
    if (app.project.clips.size() != 10000) state.SkipWithError("clips lost");
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

void BM_ReadProjectText(benchmark::State& state) {
    qd::Project p;
    buildLargeProject(p);
    const std::string text = qd::buildProjectText(p, {});
    for (auto _ : state) {
        qd::Project q;
        qd::readProjectText(text, {}, q);
        benchmark::DoNotOptimize(q.clips.data());
    }
}
BENCHMARK(BM_ReadProjectText)->Unit(benchmark::kMillisecond);

}  // namespace
