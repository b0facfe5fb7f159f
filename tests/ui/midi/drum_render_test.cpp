// A beat written only through the drum grid, rendered by "vandrel --render":
// every hit starts on its step at the project's tempo, within a millisecond.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "ui/midi/patterns_panel.h"

namespace {

// Sample index where every sound begins: the first sample above 0.001 after at
// least `quietMs` of samples below it, when the sound then passes 0.01 within 5 ms.
std::vector<long> onsets(const std::vector<float>& x, int rate, double quietMs) {
    std::vector<long> out;
    const long quiet = long(quietMs * rate / 1000.0), confirm = long(0.005 * rate);
    long silent = quiet;  // the start counts as after silence
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < 0.001f) {
            ++silent;
            continue;
        }
        if (silent >= quiet) {
            for (size_t k = i; k < x.size() && long(k - i) < confirm; ++k)
                if (std::fabs(x[k]) > 0.01f) {
                    out.push_back(long(i));
                    break;
                }
        }
        silent = 0;
    }
    return out;
}

TEST(DrumGridRender, OnsetsFallOnTheSteps) {
    char tmpl[] = "/tmp/vandrel-drums-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    qd::App app;
    setTempo(app, 132);
    app.grid.bpm = app.project.bpm;  // the top bar keeps the grid on the project tempo
    const int track = addMidiTrack(app, "Beat");
    setTrackInstrument(app, track, "Studio", 5);  // the grid's "Use Studio Drum Kit"
    // One hit on every second step, each row a few steps: kick 0 8, closed hat 2 10,
    // snare 4 12, open hat 6 14.
    const int steps[4][2] = {{0, 8}, {4, 12}, {2, 10}, {6, 14}};
    for (int row = 0; row < 4; ++row)
        for (int k : steps[row]) qd::toggleDrumStep(app, track, row, k);
    ASSERT_EQ(app.project.trackById(track)->notes.size(), 8u);
    const std::string project = dir + "/beat.qdmp", wav = dir + "/beat.wav";
    ASSERT_TRUE(app.saveProjectPath(project));

    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy HOME='" + dir + "' '" VANDREL_BIN
                            "' --render '" + project + "' '" + wav + "' >'" + dir + "/out' 2>&1";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << cmd;

    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = all[i * size_t(info.channels)];

    const double step = 4 * 60.0 / 132 / 16;  // a bar / 16
    const std::vector<long> found = onsets(mono, info.samplerate, 20);
    ASSERT_EQ(found.size(), 8u);
    for (size_t i = 0; i < found.size(); ++i) {
        const double want = double(i) * 2 * step;
        EXPECT_NEAR(double(found[i]) / info.samplerate, want, 0.001) << "hit " << i;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
