// Cost of the heaviest clip edits on a large arrangement (200 tracks, 10,000
// clips), each including its two undo snapshots. The edit is undone outside the
// timed region so every iteration starts from the same project.
#include <benchmark/benchmark.h>

#include "app/app.h"

namespace {

// 200 audio tracks of 50 clips each. Spread: clips of 1.5 s every 2 s, so a cut
// time crosses one clip per track. Stacked: every clip spans 0..100 s.
void buildArrangement(qd::App& app, bool stacked) {
    qd::Sample s;
    s.name = "loop";
    s.rate = 44100;
    s.data.assign(44100, 0.0f);
    int sid = app.project.addSample(std::move(s));
    for (int t = 0; t < 200; ++t) app.project.addTrack("Track " + std::to_string(t));
    for (int i = 0; i < 10000; ++i) {
        qd::Clip c;
        c.sampleId = sid;
        c.trackId = app.project.tracks[size_t(i % 200)].id;
        c.start = stacked ? 0.0f : float(i / 200) * 2.0f;
        c.length = stacked ? 100.0f : 1.5f;
        c.srcEnd = 1.0f;
        c.rate = c.srcEnd / c.length;
        c.fadeIn = 0.01f;
        c.fadeOut = 0.01f;
        c.name = "loop";
        app.project.addClip(c);
    }
    app.canvas.snapEnabled = false;
}

void BM_SliceAllAt(benchmark::State& state) {
    qd::App app;
    buildArrangement(app, state.range(0) == 1);
    size_t cuts = 0;
    for (auto _ : state) {
        sliceAllAt(app, 10.75);
        state.PauseTiming();
        cuts = app.selectedClips.size();
        app.undo();
        state.ResumeTiming();
    }
    state.counters["cuts"] = double(cuts);
}
BENCHMARK(BM_SliceAllAt)->Arg(0)->Arg(1)->ArgNames({"stacked"})->Unit(benchmark::kMillisecond);

void BM_PasteAt(benchmark::State& state) {
    qd::App app;
    buildArrangement(app, false);
    // Eight clips of the first track; pasted onto a full track, the block has to
    // move past every clip there.
    for (int i = 0; i < 8; ++i) app.selectedClips.insert(app.project.tracks[0].clipIds[size_t(i)]);
    copySelection(app);
    const int trackIndex = int(state.range(0));
    for (auto _ : state) {
        pasteAt(app, 0.0f, trackIndex, true);
        state.PauseTiming();
        app.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteAt)->Arg(100)->Arg(-1)->ArgNames({"track"})->Unit(benchmark::kMillisecond);

}  // namespace
