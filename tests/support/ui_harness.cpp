#include "support/ui_harness.h"

#include <GLFW/glfw3.h>

#include "app/app.h"
#include "ui/common/theme.h"

namespace qdtest {

UiHarness::UiHarness(float width, float height) {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    // The same key map the GLFW backend installs.
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
}

void UiHarness::useProgramLook() {
    ImGui::SetCurrentContext(ctx);
    ImFontAtlas* atlas = io().Fonts;
    atlas->Clear();
    qd::loadPixelFont(atlas);
    qd::applyTheme();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
}

UiHarness::~UiHarness() { ImGui::DestroyContext(ctx); }

void UiHarness::frame(const std::function<void()>& body, float dt) {
    ImGui::SetCurrentContext(ctx);
    io().DeltaTime = dt;
    ImGui::NewFrame();
    body();
    ImGui::Render();
}

void UiHarness::frames(qd::App& app, int n, float dt) {
    for (int i = 0; i < n; ++i) frame([&] { app.frameOne(); }, dt);
}

void UiHarness::tapKey(qd::App& app, int glfwKey) {
    keyDown(glfwKey);
    frames(app, 1);
    keyUp(glfwKey);
    frames(app, 1);
}

void UiHarness::click(qd::App& app, float x, float y, int button) {
    mouseMove(x, y);
    frames(app, 1);
    mouseDown(button);
    frames(app, 1);
    mouseUp(button);
    frames(app, 1);
}

}  // namespace qdtest
