// When the main loop draws: at the display rate while something moves, and not
// at all while nothing does. Input, a drop, a resize or an expose wakes it; a
// playing transport, a sounding voice, a running export, a toast, a held mouse
// button or an active text field keep it drawing, and after any of these it
// goes on drawing until two frames in a row come out the same (popups that
// appear a frame late, glows that fade, a dimmed background), for at most a
// second and a half, so a decoration that pulses forever does not keep it
// busy. Where vertical sync is not honoured (a virtual display, some drivers)
// the loop paces itself to about 60 frames per second instead of spinning.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/app.h"

namespace qd {

static App* appOf(GLFWwindow* w) { return static_cast<App*>(glfwGetWindowUserPointer(w)); }

static void wake(GLFWwindow* w) {
    if (App* app = appOf(w)) app->pacing.inputSeen = true;
}

// Installed before the GUI backend, which calls these before its own handling.
void installWakeCallbacks(App& app) {
    glfwSetKeyCallback(app.window, [](GLFWwindow* w, int key, int, int action, int mods) {
        wake(w);
        if (App* app = appOf(w)) keyEvent(*app, key, action, mods);
    });
    glfwSetCharCallback(app.window, [](GLFWwindow* w, unsigned) { wake(w); });
    glfwSetMouseButtonCallback(app.window, [](GLFWwindow* w, int button, int action, int) {
        wake(w);
        if (App* app = appOf(w)) {
            double x = 0, y = 0;
            glfwGetCursorPos(w, &x, &y);
            app->pacing.pointer.button(button, action == GLFW_PRESS, x, y);
        }
    });
    glfwSetScrollCallback(app.window, [](GLFWwindow* w, double, double) { wake(w); });
    glfwSetCursorPosCallback(app.window, [](GLFWwindow* w, double x, double y) {
        wake(w);
        if (App* app = appOf(w)) app->pacing.pointer.moved(x, y);
    });
    glfwSetCursorEnterCallback(app.window, [](GLFWwindow* w, int) { wake(w); });
    glfwSetWindowFocusCallback(app.window, [](GLFWwindow* w, int) { wake(w); });
    glfwSetWindowSizeCallback(app.window, [](GLFWwindow* w, int, int) { wake(w); });
    glfwSetFramebufferSizeCallback(app.window, [](GLFWwindow* w, int, int) { wake(w); });
    glfwSetWindowRefreshCallback(app.window, [](GLFWwindow* w) {
        wake(w);
        if (App* app = appOf(w)) app->present.redrawWhole = true;  // uncovered: draw the whole frame again
    });
}

void keyEvent(App& app, int key, int action, int mods) {
    if (action == GLFW_PRESS && key >= 0 && key < 512) app.pacing.keysPressed.push_back({key, mods});
}

static bool isModifierKey(int key) {
    return (key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_LEFT_SUPER) ||
           (key >= GLFW_KEY_RIGHT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER);
}

// The GUI reads keys as held or not at the start of a frame. A press and its
// release that arrive together (a quick tap while the loop waited) would never
// be seen held: such keys stay down for one frame and go up before the next.
// The modifiers of a frame with a new key are the ones that key went down with:
// in a fast chord Ctrl may already be up again when the frame sees S go down,
// or go down only after S did.
void holdShortKeyPresses(App& app) {
    ImGuiIO& io = ImGui::GetIO();
    auto pressedNow = [&app](int k) {
        return std::any_of(app.pacing.keysPressed.begin(), app.pacing.keysPressed.end(), [k](const KeyPress& p) { return p.key == k; });
    };
    for (int k : app.pacing.keysReleaseNext)
        if (!pressedNow(k)) io.KeysDown[k] = false;
    app.pacing.keysReleaseNext.clear();
    const KeyPress* first = nullptr;  // the first new key that is no modifier
    for (const KeyPress& p : app.pacing.keysPressed) {
        if (!io.KeysDown[p.key]) {
            io.KeysDown[p.key] = true;
            app.pacing.keysReleaseNext.push_back(p.key);
        }
        if (!first && !isModifierKey(p.key)) first = &p;
    }
    if (first) {
        io.KeyCtrl = (first->mods & GLFW_MOD_CONTROL) != 0;
        io.KeyShift = (first->mods & GLFW_MOD_SHIFT) != 0;
        io.KeyAlt = (first->mods & GLFW_MOD_ALT) != 0;
        io.KeySuper = (first->mods & GLFW_MOD_SUPER) != 0;
    } else {
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
        io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
    }
    app.pacing.keysPressed.clear();
}

// After the backend has read the live pointer: a frame that has a button change
// waiting sees that one change, at the place it happened. The next change
// waits for the next frame, so a press and its release are never one frame.
void applyPointerEvents(App& app) {
    ImGuiIO& io = ImGui::GetIO();
    PointerEvent e;
    if (!app.pacing.pointer.next(e)) {
        for (int b = 0; b < PointerQueue::kButtons; ++b) app.pacing.pointer.held[b] = io.MouseDown[b];
        return;
    }
    io.MousePos = ImVec2(float(e.x), float(e.y));
    for (int b = 0; b < PointerQueue::kButtons; ++b) io.MouseDown[b] = app.pacing.pointer.held[b];
}

bool somethingMoves(const App& app) {
    if (app.playing || app.auditionEnd >= 0 || app.exportJob.thread.joinable() || app.dropPending || app.pendingAction != 0) return true;
    if (app.statusTime > 0 && !app.statusText.empty()) return true;  // the toast counts down and fades
    if (app.unsaved.guardPopupPending || app.recovery.popupPending || app.mouse.probe || app.mouse.debugMouse) return true;
    if (app.engine.peak.load() > 1e-4f || app.engine.peakRight.load() > 1e-4f) return true;  // a preview or a release tail: the meters move
    if (app.audioRec.input.isOpen()) return true;    // the input's level meter
    if (app.engine.underruns.load(std::memory_order_relaxed) != app.transportBar.xrunsShown) return true;
    if (app.guiUp) {
        const ImGuiIO& io = ImGui::GetIO();
        if (io.WantTextInput || ImGui::IsAnyMouseDown()) return true;  // caret blinks; drags
    }
    return false;
}

bool wantsFrame(App& app) {
    if (app.frameLimit >= 0) return true;  // a counted run draws every frame
    if (app.pacing.inputSeen) {
        app.pacing.inputSeen = false;
        app.pacing.settleSince = steadySeconds();
        // ImGui settles hover, focus and popups over the next few frames.
        app.pacing.busyFrames = std::max(app.pacing.busyFrames, app.pacing.kFramesAfterInput);
    }
    if (!app.pacing.keysReleaseNext.empty() || app.pacing.pointer.waiting()) return true;  // a held tap, a queued click
    if (app.pacing.busyFrames > 0) {
        --app.pacing.busyFrames;
        return true;
    }
    return somethingMoves(app);
}

// Everything a frame puts on screen: vertices, indices, textures and clip rectangles.
uint64_t drawDataHash(const ImDrawData* dd) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (; n >= 8; n -= 8, b += 8) {
            uint64_t w;
            std::memcpy(&w, b, 8);
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; n > 0; --n, ++b) h = (h ^ *b) * 1099511628211ull;
    };
    if (!dd || !dd->Valid) return h;
    mix(&dd->DisplaySize, sizeof dd->DisplaySize);
    for (int i = 0; i < dd->CmdListsCount; ++i) {
        const ImDrawList* l = dd->CmdLists[i];
        mix(l->VtxBuffer.Data, size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(l->IdxBuffer.Data, size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& c : l->CmdBuffer) {
            mix(&c.ClipRect, sizeof c.ClipRect);
            mix(&c.TextureId, sizeof c.TextureId);
            const unsigned n[3] = {c.VtxOffset, c.IdxOffset, c.ElemCount};
            mix(n, sizeof n);
        }
    }
    return h;
}

// After a frame is built: while something moves the frames go on anyway;
// otherwise a frame that differs from the one before asks for another, for a
// limited time after the last input or motion.
void frameBuilt(App& app) {
    const double now = steadySeconds();
    if (somethingMoves(app)) {
        app.pacing.settleSince = now;
        app.pacing.busyFrames = std::max(app.pacing.busyFrames, 2);  // the state it stopped in is drawn
        return;
    }
    const uint64_t h = drawDataHash(ImGui::GetDrawData());
    if (h != app.pacing.lastDrawHash && now - app.pacing.settleSince < app.pacing.kSettleSeconds) app.pacing.busyFrames = std::max(app.pacing.busyFrames, 1);
    app.pacing.lastDrawHash = h;
}

void waitForWork(App& app) {
    // Short enough that a quit signal, which wakes nothing, is seen within a
    // quarter second, and that the recovery copy is written on time.
    glfwWaitEventsTimeout(app.pacing.kIdleWakeSeconds);
}

void paceFrame(App& app, double frameStart) {
    const double spent = steadySeconds() - frameStart;
    const double target = 1.0 / 60.0;
    // Vertical sync made the swap wait for the display when the frame took its full period.
    if (spent < target - 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(target - spent));
}

}  // namespace qd
