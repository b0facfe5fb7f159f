// Headless UI harness: an ImGui context with no renderer, fed with scripted
// pointer positions, buttons and keys, for running panels frame by frame.
#pragma once
#include <imgui.h>

#include <functional>

namespace qd {
struct App;
}

namespace qdtest {

struct UiHarness {
    ImGuiContext* ctx = nullptr;

    explicit UiHarness(float width = 1280, float height = 820);
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    ImGuiIO& io() { return ImGui::GetIO(); }
    // The program's own 16 px pixel font and theme instead of ImGui's small
    // default font, for tests of what fits where.
    void useProgramLook();

    // One frame: NewFrame, body, Render (draw data is produced and discarded).
    void frame(const std::function<void()>& body, float dt = 1.0f / 60.0f);
    // n frames of App::frameOne.
    void frames(qd::App& app, int n, float dt = 1.0f / 60.0f);

    void mouseMove(float x, float y) { io().MousePos = ImVec2(x, y); }
    void mouseDown(int button = 0) { io().MouseDown[button] = true; }
    void mouseUp(int button = 0) { io().MouseDown[button] = false; }
    // GLFW key codes, as the program's own backend delivers them.
    void keyDown(int glfwKey) { io().KeysDown[glfwKey] = true; }
    void keyUp(int glfwKey) { io().KeysDown[glfwKey] = false; }
    void mods(bool ctrl, bool shift, bool alt = false) {
        io().KeyCtrl = ctrl;
        io().KeyShift = shift;
        io().KeyAlt = alt;
    }
    // Press and release a key over two frames of `app`.
    void tapKey(qd::App& app, int glfwKey);
    // Click at (x, y): move, press for one frame, release for one frame.
    void click(qd::App& app, float x, float y, int button = 0);
};

}  // namespace qdtest
