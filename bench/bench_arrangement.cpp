// One frame of the arrangement panel on a song of 200 tracks and 10,000 clips
// (50 clips of 3 s every 4 s on each track, waveforms from four 10 s samples),
// with the pointer over a lane (hover hit test included), in three views: the
// start, the middle of the song, and zoomed out to the whole song. The frame is
// NewFrame + dock host + the panel + Render without a GPU; "HostOnly" is the
// same frame without the panel, for the ImGui and dock overhead alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>

#include "app/app.h"
#include "ui/common/dock.h"
#include "headless_gui.h"
#include "ui/arrangement/canvas.h"

namespace {

constexpr int kTracks = 200, kClipsPerTrack = 50;
constexpr float kSongSec = kClipsPerTrack * 4.0f;

void buildSong(qd::App& app) {
    int samples[4];
    for (int k = 0; k < 4; ++k) {
        qd::Sample s;
        s.name = "tone" + std::to_string(k);
        s.rate = 44100;
        s.data.resize(441000);
        for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = 0.8f * std::sin(float(i) * 0.01f * float(k + 1));
        qd::Sample::buildMips(s);
        samples[k] = app.project.addSample(std::move(s));
    }
    for (int t = 0; t < kTracks; ++t) {
        int track = app.project.addTrack("Track " + std::to_string(t));
        for (int c = 0; c < kClipsPerTrack; ++c) {
            qd::Clip clip;
            clip.trackId = track;
            clip.sampleId = samples[(t + c) % 4];
            clip.start = float(c) * 4.0f;
            clip.length = 3;
            clip.srcStart = 1;
            clip.srcEnd = 4;
            clip.fadeIn = 0.2f;
            clip.fadeOut = 0.5f;
            clip.name = "clip";
            app.project.addClip(clip);
        }
    }
    app.pianoRoll.open = false;
    app.dock.panelVisible[0] = app.dock.panelVisible[1] = app.dock.panelVisible[2] = app.dock.panelVisible[3] = false;
}

void frame(qd::App& app, bool panel) {
    ImGui::NewFrame();
    drawGod(app);
    if (panel) qd::drawArrangement(app);
    ImGui::Render();
}

enum View { kStart, kMiddle, kWholeSong };

void BM_ArrangementFrame(benchmark::State& state) {
    Gui gui;
    qd::App app;
    buildSong(app);
    for (int i = 0; i < 3; ++i) frame(app, true);
    const qd::CanvasRect r = app.canvas.rect;
    switch (View(state.range(0))) {
        case kStart: break;
        case kMiddle:
            app.canvas.scrollX = kSongSec * 0.5f * app.canvas.zoom;
            app.canvas.scrollY = kTracks * 0.5f * qd::kLaneHeight;
            break;
        case kWholeSong: app.canvas.zoom = std::fmax(qd::kZoomMin, (r.size.x - app.canvas.headerWidth) / kSongSec); break;
    }
    ImGui::GetIO().MousePos = ImVec2(r.origin.x + r.size.x * 0.6f, r.origin.y + r.size.y * 0.5f);
    frame(app, true);
    size_t vertices = 0;
    for (auto _ : state) {
        frame(app, true);
        vertices = size_t(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_ArrangementFrame)
    ->ArgName("view")
    ->Arg(kStart)
    ->Arg(kMiddle)
    ->Arg(kWholeSong)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_HostOnly(benchmark::State& state) {
    Gui gui;
    qd::App app;
    buildSong(app);
    for (auto _ : state) frame(app, false);
}
BENCHMARK(BM_HostOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
