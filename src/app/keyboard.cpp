// Keyboard shortcuts handled every frame (GLFW key codes through io.KeysDown).
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"

namespace qd {

void App::keyboard() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || fileDialog.open || exportThread.joinable() || calibProbe) return;
    if (ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    auto pressed = [](int key) { return ImGui::IsKeyPressed(key, false); };
    if (io.KeyCtrl && pressed(GLFW_KEY_S)) {
        pendingAction = io.KeyShift ? kActionSaveProjectAs : kActionSaveProject;
    } else if (pressed(GLFW_KEY_SPACE)) {
        togglePlay();
    } else if (pressed(GLFW_KEY_HOME)) {
        playhead = 0;
        forgetStartedVoices();
    }
}

}  // namespace qd
