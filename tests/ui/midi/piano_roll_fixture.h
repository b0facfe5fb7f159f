// A piano roll on one MIDI track, driven frame by frame through App::frameOne.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "model/project_file.h"
#include "support/ui_harness.h"
#include "ui/midi/piano_roll.h"

namespace prtest {

struct PianoRollRig : ::testing::Test {
    qdtest::UiHarness ui{1280, 820};
    qd::App app;
    int track = 0;

    void SetUp() override {
        app.transportClock = [] { return 1.0; };
        track = addMidiTrack(app, "Lead");
        app.history.clear();
        app.pianoRoll.open = true;
        app.pianoRoll.topPitch = 72;
        frames(3);
    }

    void frames(int n = 1) { ui.frames(app, n); }
    const qd::PianoRollGeometry& geo() { return app.pianoRoll.geo; }
    ImVec2 at(float t, int pitch) { return ImVec2(geo().x(t), geo().rowMid(pitch)); }
    qd::Track& tr() { return *app.project.trackById(track); }
    // The project text without its id counter: ids drawn by an undone step are not handed out again.
    std::string text() {
        std::string s = qd::buildProjectText(app.project, {});
        const size_t at = s.find("nextid ");
        return at == std::string::npos ? s : s.erase(at, s.find('\n', at) - at + 1);
    }
    size_t steps() { return app.history.entries.size(); }
    std::string lastLabel() { return app.history.entries.empty() ? "" : app.history.entries.back().label; }
    int note(int pitch, float start, float len = 0.5f, float vel = 0.8f) {
        qd::MidiNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = len;
        n.velocity = vel;
        return app.project.addMidiNote(track, n);
    }
    // Press at a, move through the midpoint to b, release at b.
    void drag(ImVec2 a, ImVec2 b, int button = 0) {
        ui.mouseMove(a.x, a.y);
        frames();
        ui.mouseDown(button);
        frames();
        ui.mouseMove((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        frames();
        ui.mouseMove(b.x, b.y);
        frames();
        ui.mouseUp(button);
        frames();
    }
    void click(ImVec2 p, int button = 0) { ui.click(app, p.x, p.y, button); }
    // Gives the piano roll the keyboard focus by clicking its ruler's "BAR" corner.
    void focus() {
        click(ImVec2(geo().winX + 20, geo().rulerTop + 11));
        ASSERT_TRUE(app.pianoRoll.focused);
    }
    void ctrlKey(int glfwKey) {
        ui.mods(true, false);
        ui.tapKey(app, glfwKey);
        ui.mods(false, false);
    }
};

}  // namespace prtest
