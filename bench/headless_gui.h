// An ImGui context for benchmarks: a 1280x820 display at 60 frames per second
// and a built font atlas with a dummy texture id, so panels draw without a GPU.
#pragma once
#include <imgui.h>

#include <cstdint>

struct Gui {
    ImGuiContext* ctx;
    Gui() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 820);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
    }
    ~Gui() { ImGui::DestroyContext(ctx); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
};
