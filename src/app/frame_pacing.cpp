// When the main loop draws: at the display rate while something moves, and not
// at all while nothing does. Input, a drop, a resize or an expose wakes it; a
// playing transport, a sounding voice, a running export, a toast, a held mouse
// button or an active text field keep it drawing. Where vertical sync is not
// honoured (a virtual display, some drivers) the loop paces itself to about 60
// frames per second instead of spinning.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app.h"

namespace qd {

static void wake(GLFWwindow* w) {
    if (App* app = static_cast<App*>(glfwGetWindowUserPointer(w))) app->inputSeen = true;
}

// Installed before the GUI backend, which calls these after its own handling.
void App::installWakeCallbacks() {
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int) {
        wake(w);
        App* app = static_cast<App*>(glfwGetWindowUserPointer(w));
        if (app && action == GLFW_PRESS && key >= 0 && key < 512) app->keysPressed.push_back(key);
    });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned) { wake(w); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { wake(w); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { wake(w); });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { wake(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { wake(w); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { wake(w); });
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { wake(w); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { wake(w); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { wake(w); });
}

// The GUI reads keys as held or not at the start of a frame. A press and its
// release that arrive together (a quick tap while the loop waited) would never
// be seen held: such keys, and the modifiers that came with them, stay down for
// one frame and go up before the next.
void App::holdShortKeyPresses() {
    ImGuiIO& io = ImGui::GetIO();
    for (int k : keysReleaseNext)
        if (std::find(keysPressed.begin(), keysPressed.end(), k) == keysPressed.end()) io.KeysDown[k] = false;
    keysReleaseNext.clear();
    for (int k : keysPressed)
        if (!io.KeysDown[k]) {
            io.KeysDown[k] = true;
            keysReleaseNext.push_back(k);
        }
    keysPressed.clear();
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

bool App::somethingMoves() const {
    if (playing || auditionEnd >= 0 || exportThread.joinable() || dropPending || pendingAction != 0) return true;
    if (statusTime > 0 && !statusText.empty()) return true;  // the toast counts down and fades
    if (guardPopupPending || recoveryPopupPending || calibProbe || debugMouse) return true;
    if (engine.peak.load() > 1e-4f) return true;  // a preview or a release tail: the meters move
    if (guiUp) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.WantTextInput || ImGui::IsAnyMouseDown()) return true;  // caret blinks; drags
    }
    return false;
}

bool App::wantsFrame() {
    if (frameLimit >= 0) return true;  // a counted run draws every frame
    if (inputSeen) {
        inputSeen = false;
        // ImGui settles hover, focus and popups over the next few frames.
        busyFrames = std::max(busyFrames, kFramesAfterInput);
    }
    if (!keysReleaseNext.empty()) return true;  // a held tap goes up in the next frame
    if (busyFrames > 0) {
        --busyFrames;
        return true;
    }
    return somethingMoves();
}

void App::waitForWork() {
    // Short enough that a quit signal, which wakes nothing, is seen within a second,
    // and that the recovery copy is written on time.
    double timeout = kIdleWakeSeconds;
    glfwWaitEventsTimeout(timeout);
}

void App::paceFrame(double frameStart) {
    const double spent = steadySeconds() - frameStart;
    const double target = 1.0 / 60.0;
    // Vertical sync made the swap wait for the display when the frame took its full period.
    if (spent < target - 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(target - spent));
}

}  // namespace qd
