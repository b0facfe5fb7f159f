// The "FX RACK" panel. The body is filled in by the rack's own change; until then
// the panel shows only its window.
#include "ui/fx/fx_rack.h"

#include <imgui.h>

#include "app/app.h"

namespace qd {

void drawFxPanel(App& app) {
    if (!app.panelVisible[kPanelFx]) return;
    app.preparePanel(kPanelFx, ImGuiWindowFlags_NoCollapse);
    ImGui::SetNextWindowSize(ImVec2(340, 500), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(kPanelNames[kPanelFx], &app.panelVisible[kPanelFx])) drawFxContent(app);
    ImGui::End();
}

void drawFxContent(App&) {}

void resetFxRack() {}

}  // namespace qd
