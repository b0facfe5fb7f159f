// The two questions that keep work from being lost: "Save changes to NAME?"
// before an action that would discard it, and the offer of a recovery copy
// left by an instance that ended.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "ui/common/dialogs.h"

namespace qd {

void drawSaveChangesModal(App& app) {
    const char* title = "Unsaved Changes";
    if (app.unsaved.guardPopupPending) {
        ImGui::OpenPopup(title);
        app.unsaved.guardPopupPending = false;
    }
    ImVec2 center = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(center, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    ImGui::Text("Save changes to %s?", app.projectDisplayName().c_str());
    ImGui::Spacing();
    // Keys as in most desktop programs: Enter saves, D does not, Escape cancels.
    auto key = [](int k) { return ImGui::IsKeyPressed(k, false); };
    int answer = -1;
    if (ImGui::Button("[ SAVE ]") || key(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
        key(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)))
        answer = 0;
    ImGui::SameLine();
    if (ImGui::Button("[ DON'T SAVE ]") || key(GLFW_KEY_D)) answer = 1;
    ImGui::SameLine();
    if (ImGui::Button("[ CANCEL ]") || key(ImGui::GetKeyIndex(ImGuiKey_Escape))) answer = 2;
    if (answer >= 0) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        app.answerGuard(answer == 0 ? GuardAnswer::Save : answer == 1 ? GuardAnswer::DontSave : GuardAnswer::Cancel);
        return;
    }
    ImGui::EndPopup();
}

void drawRecoveryModal(App& app) {
    const char* title = "Unsaved Work Found";
    if (app.recovery.popupPending && !ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(title);
        app.recovery.popupPending = false;
    }
    ImVec2 center = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(center, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    ImGui::Text("Restore unsaved work from %s?", app.recovery.offerTime.c_str());
    ImGui::Spacing();
    int answer = -1;
    if (ImGui::Button("[ RESTORE ]") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) answer = 0;
    ImGui::SameLine();
    if (ImGui::Button("[ DISCARD ]")) answer = 1;
    if (answer >= 0) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        if (answer == 0) restoreRecovery(app);
        else declineRecovery(app);
        return;
    }
    ImGui::EndPopup();
}

void drawOrphanTakeModal(App& app) {
    const char* title = "Unfinished Take Found";
    AudioRecorder& r = app.audioRec;
    if (r.orphanPopupPending && !r.orphans.empty() && !ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup(title);
        r.orphanPopupPending = false;
    }
    ImVec2 center = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(center, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;
    const std::string name = r.orphans.empty() ? "" : fileNameOf(fileNameOf(r.orphans.front()));  // less ".wav.part"
    ImGui::Text("A recording was cut short: '%s'.", name.c_str());
    ImGui::TextUnformatted("Add what was recorded to the sample pool?");
    ImGui::Spacing();
    int answer = -1;
    if (ImGui::Button("[ ADD TO POOL ]") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) answer = 0;
    ImGui::SameLine();
    if (ImGui::Button("[ DISCARD ]")) answer = 1;
    ImGui::SameLine();
    if (ImGui::Button("[ LATER ]") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) answer = 2;
    if (answer >= 0) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        if (answer == 2) {
            r.orphans.clear();  // offered again at the next start
            r.orphanPopupPending = false;
        } else {
            answerOrphanTake(app, answer == 0);
        }
        return;
    }
    ImGui::EndPopup();
}

}  // namespace qd
