// The main menu bar. For now it holds File > Quit; the full menu replaces this file.
#include <imgui.h>

#include "app/app.h"

namespace qd {

void App::drawMainMenu() {
    if (ImGui::BeginMenu("File")) {
        if (ImGui::MenuItem("Quit", "Ctrl+Q")) pendingAction = kActionQuit;
        ImGui::EndMenu();
    }
}

}  // namespace qd
