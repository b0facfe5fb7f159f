// One frame of the piano roll on a pattern of 5,000 notes scrolled to its middle,
// with the pointer over the grid (hover ghost and tooltip search included).
// The frame is NewFrame + the panel + Render without a GPU; "EmptyFrame" is the
// same frame without the panel, for the ImGui overhead alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/app.h"
#include "headless_gui.h"
#include "ui/midi/panels.h"
#include "ui/midi/piano_roll.h"

namespace {

void buildPattern(qd::App& app) {
    int track = addMidiTrack(app, "Big");
    for (int i = 0; i < 5000; ++i) {
        qd::MidiNote n;
        n.pitch = 36 + (i * 7) % 48;
        n.start = float(i) * 0.1f;
        n.length = 0.2f;
        n.velocity = 0.3f + float(i % 7) * 0.1f;
        app.project.addMidiNote(track, n);
    }
    app.pianoRoll.open = true;
    app.pianoRoll.topPitch = 84;
    app.pianoRoll.scrollX = 250.0f * app.pianoRoll.zoom;  // the middle of 500 s
}

void frame(qd::App& app, bool panel) {
    ImGui::NewFrame();
    if (panel) qd::drawPianoRollPanel(app);
    ImGui::Render();
}

void BM_PianoRollFrame5000Notes(benchmark::State& state) {
    Gui gui;
    qd::App app;
    buildPattern(app);
    for (int i = 0; i < 3; ++i) frame(app, true);
    const qd::PianoRollGeometry& g = app.pianoRoll.geo;
    ImGui::GetIO().MousePos = ImVec2((g.gridLeft + g.gridRight) * 0.5f, (g.gridTop + g.gridBottom) * 0.5f);
    frame(app, true);
    size_t drawn = 0;
    for (auto _ : state) {
        frame(app, true);
        drawn = size_t(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = double(drawn);
}
BENCHMARK(BM_PianoRollFrame5000Notes)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_EmptyFrame(benchmark::State& state) {
    Gui gui;
    qd::App app;
    for (auto _ : state) frame(app, false);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
