// A rig that runs the whole frame of the program headless and points at the
// arrangement canvas by time and lane, using the canvas geometry.
#pragma once
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "support/ui_harness.h"
#include "ui/arrangement/canvas.h"
#include "support/project_builders.h"

namespace canvastest {

struct CanvasRig {
    qdtest::UiHarness ui{1280, 820};
    qd::App app;

    CanvasRig() {
        app.canvas.snapEnabled = false;
        app.addDefaultTracks();  // four audio lanes
        app.pianoRoll.open = false;  // its floating window would cover the canvas
        frames(2);
    }

    void frames(int n) { ui.frames(app, n); }
    qd::CanvasView view() const { return qd::canvasView(app); }
    const qd::CanvasRect& rect() const { return app.canvas.rect; }
    // Screen point of canvas-relative (x, y).
    ImVec2 rel(float x, float y) const { return ImVec2(rect().origin.x + x, rect().origin.y + y); }
    // Screen point at time t, dy px below the top of lane `lane` (the lane's middle by default).
    ImVec2 at(float t, int lane, float dy = qd::kLaneHeight * 0.5f) const {
        return rel(view().timeToX(t), view().laneTop(lane) + dy);
    }
    // Screen point in the ruler row at time t.
    ImVec2 ruler(float t) const { return rel(view().timeToX(t), qd::kRulerHeight * 0.5f); }

    void move(ImVec2 p) {
        ui.mouseMove(p.x, p.y);
        frames(1);
    }
    void press(ImVec2 p, int button = 0) {
        move(p);
        ui.mouseDown(button);
        frames(1);
    }
    void release(int button = 0) {
        ui.mouseUp(button);
        frames(1);
    }
    void click(ImVec2 p, int button = 0) {
        press(p, button);
        release(button);
    }
    // Press at a, move to b in steps (one frame each), release there.
    void drag(ImVec2 a, ImVec2 b, int steps = 6) {
        press(a);
        for (int i = 1; i <= steps; ++i)
            move(ImVec2(a.x + (b.x - a.x) * float(i) / float(steps), a.y + (b.y - a.y) * float(i) / float(steps)));
        release();
    }
    void wheel(ImVec2 p, float amount) {
        ui.mouseMove(p.x, p.y);
        ui.io().MouseWheel = amount;
        frames(1);
    }

    // The project text without its "nextid" line: undo never winds the id counter back.
    std::string text() const {
        std::string t = app.buildProjectText({});
        size_t a = t.find("\nnextid ");
        if (a != std::string::npos) t.erase(a, t.find('\n', a + 1) - a);
        return t;
    }
    int steps() const { return app.history.cursor; }
    std::string lastLabel() const {
        return app.history.cursor > 0 ? app.history.entries[size_t(app.history.cursor - 1)].label : std::string();
    }
    int track(int i) const { return app.project.tracks[size_t(i)].id; }
};

}  // namespace canvastest
