// A frame rig: runs one body (a panel, a dialog, the whole App frame) frame by
// frame in the headless harness and drives the pointer over it: clicks, drags,
// and presses of items found by their ImGui ids. Also reads back what the last
// frame drew.
#pragma once
#include <imgui.h>

#include <functional>

#include "support/ui_harness.h"

namespace qdtest {

struct FrameRig {
    UiHarness ui;
    std::function<void()> body;

    explicit FrameRig(std::function<void()> body = {}, float width = 1280, float height = 820);

    void frame();
    void frames(int n);
    // Move to `at`, one frame; press for one frame; release for one frame.
    void click(ImVec2 at, int button = 0);
    // Move to `from` (one frame), press (one frame), move through `steps` even
    // steps to `to` (a frame each), release, then two frames to settle.
    void drag(ImVec2 from, ImVec2 to, int steps = 2, int button = 0);
    // Activates the item `label` of the window named `window`, as a click on it
    // would, then runs two frames. The id is hashed from the window's id stack, or
    // from `base` (an id such as a table's) when given. False without that window.
    bool press(const char* window, const char* label, ImGuiID base = 0);
};

// The toast's box as the last rendered frame drew it: the alpha of its fill
// (-1 when no toast was drawn) and its top edge.
struct ToastBox {
    int alpha = -1;
    float top = 0;
};
ToastBox lastToastBox();

}  // namespace qdtest
