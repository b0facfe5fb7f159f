#include "ui/arrangement/time_signature.h"

#include <imgui.h>

#include <cstdio>

#include "app/app.h"
#include "doc/song_edits.h"
#include "ui/common/widgets.h"

namespace qd {

namespace {

struct Signature {
    int num, den;
};
constexpr Signature kCommon[] = {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {9, 8}, {12, 8}};
constexpr int kDenominators[] = {1, 2, 4, 8, 16, 32};

}  // namespace

void drawTimeSignatureControl(App& app) {
    const Project& pr = app.project;
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d##tsig", pr.tsNum, pr.tsDen);
    if (ImGui::Button(text)) ImGui::OpenPopup("TimeSignature");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Time signature (beats per bar / beat unit)");
    if (!beginPaddedPopup("TimeSignature")) return;
    for (const Signature& s : kCommon) {
        char label[16];
        std::snprintf(label, sizeof label, "%d/%d", s.num, s.den);
        if (ImGui::Selectable(label, s.num == pr.tsNum && s.den == pr.tsDen)) setTimeSignature(app, s.num, s.den);
    }
    ImGui::Separator();
    // Any other: beats per bar and the beat's unit, each change one step.
    int num = pr.tsNum;
    ImGui::SetNextItemWidth(90);
    if (ImGui::InputInt("beats##tsnum", &num, 1, 1) && validTimeSignature(num, pr.tsDen))
        setTimeSignature(app, num, pr.tsDen);
    ImGui::SetNextItemWidth(90);
    char den[8];
    std::snprintf(den, sizeof den, "%d", pr.tsDen);
    if (ImGui::BeginCombo("unit##tsden", den)) {
        for (int d : kDenominators) {
            std::snprintf(den, sizeof den, "%d", d);
            if (ImGui::Selectable(den, d == pr.tsDen)) setTimeSignature(app, pr.tsNum, d);
        }
        ImGui::EndCombo();
    }
    ImGui::EndPopup();
}

}  // namespace qd
