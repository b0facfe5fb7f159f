// Diagnostics: the two-click pointer calibration probe, the pointer overlay
// with its keyboard tuning, the window-rectangle overlay, and the text dumps
// of the layout and of some internal state. The on-screen calibration texts
// are Spanish, as the program has always shown them.
#include "ui/common/diagnostics.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "model/file_io.h"
#include "ui/common/dialogs.h"
#include "ui/common/theme.h"

namespace qd {

// ---- arithmetic ---------------------------------------------------------------------------

bool calibrationFromClicks(float W, float H, ImVec2 first, ImVec2 second, PointerCorrection& out) {
    const float dx = second.x - first.x, dy = second.y - first.y;
    if (!(std::fabs(dx) > 40 && std::fabs(dy) > 40)) return false;
    const ImVec2 t1 = calibTarget(0, W, H), t2 = calibTarget(1, W, H);
    const float sx = std::clamp((t2.x - t1.x) / dx, 0.2f, 4.0f);
    const float sy = std::clamp((t2.y - t1.y) / dy, 0.2f, 4.0f);
    out.scale = (sx + sy) / 2;
    out.offX = t1.x - first.x * out.scale;
    out.offY = t1.y - first.y * out.scale;
    return true;
}

float suggestedPointerScale(float framebufferScaleX, float contentScaleX) {
    if (framebufferScaleX > 1.01f) return 1.0f / framebufferScaleX;
    if (contentScaleX > 1.01f) return 1.0f / contentScaleX;
    return 0;
}

// ---- dumps ----------------------------------------------------------------------------------

void dumpLayoutToFile() {
    std::string path = configDir() + "/dorv_layout.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active && !w->WasActive) continue;
        std::fprintf(f, "[%s] pos(%.0f,%.0f) size(%.0f,%.0f) visible=%d\n", w->Name, w->Pos.x, w->Pos.y, w->Size.x,
                     w->Size.y, w->Hidden ? 0 : 1);
    }
    std::fclose(f);
}

void writeLayoutFile(App& app) {
    if (app.dialogs.layoutFile.empty()) return;
    std::string text;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden) continue;
        // Child windows are parts of a window; a submenu is a window of its own.
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) && !(w->Flags & ImGuiWindowFlags_ChildMenu)) continue;
        char line[320];
        std::snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f %s\n", w->Pos.x, w->Pos.y, w->Size.x, w->Size.y, w->Name);
        text += line;
    }
    if (text == app.dialogs.layoutWritten) return;
    if (writeFileAtomic(app.dialogs.layoutFile, text.data(), text.size())) app.dialogs.layoutWritten = text;
}

static void dumpStateFile(const App& app) {
    std::string path = configDir() + "/dorv_state.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "pianoRollOpen=%d wasOpen=%d autoOpen=%d focus=%d playing=%d playhead=%.2f audition=%d/%.2f\n",
                 app.pianoRoll.open, app.pianoRoll.openAtFrameStart, app.pianoRoll.autoOpen,
                 app.pianoRoll.focusRequest, app.playing, app.playhead, app.auditionTrack, app.auditionEnd);
    if (ImGuiWindow* w = ImGui::FindWindowByName("PIANO ROLL"))
        std::fprintf(f, "prw=%p active=%d wasActive=%d hidden=%d begin=%d\n", static_cast<void*>(w), w->Active,
                     w->WasActive, w->Hidden, w->BeginCount > 0);
    else
        std::fprintf(f, "prw=%p active=%d wasActive=%d hidden=%d begin=%d\n", nullptr, -1, -1, -1, -1);
    const ImGuiIO& io = ImGui::GetIO();
    std::fprintf(f, "io: ctrl=%d wantCapK=%d wantText=%d popup=%d mouse=%.0f,%.0f click0=%d\n", io.KeyCtrl,
                 io.WantCaptureKeyboard, io.WantTextInput,
                 ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel), io.MousePos.x,
                 io.MousePos.y, ImGui::IsMouseClicked(0));
    const Track* t = app.project.trackById(app.selectedMidiTrack);
    size_t notes = (t && t->kind == 1) ? t->notes.size() : size_t(-1);
    std::fprintf(f, "act=%d notes=%zu sel=%d\n", app.selectedMidiTrack, notes, int(app.prSelection.size()));
    std::fclose(f);
}

// ---- calibration probe ------------------------------------------------------------------------

void App::mouseCalibProbeInput() {
    if (!mouse.probe) return;
    ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) {
        mouse.probe = false;
        mouse.probeStep = 0;
        toast("Calibracion manual: [ ] escala, flechas offset, Enter para cerrar");
        return;
    }
    if (ImGui::IsMouseClicked(0)) {
        // The raw position, before the correction the main loop applies.
        ImVec2 raw = io.MousePos;
        if (window) {
            double x = 0, y = 0;
            glfwGetCursorPos(window, &x, &y);
            raw = ImVec2(float(x), float(y));
        }
        if (mouse.probeStep == 0) {
            mouse.firstClick = raw;
            mouse.probeStep = 1;
        } else {
            PointerCorrection c;
            if (calibrationFromClicks(io.DisplaySize.x, io.DisplaySize.y, mouse.firstClick, raw, c)) {
                mouse.calibSeen = true;
                mouse.scale = c.scale;
                mouse.offX = c.offX;
                mouse.offY = c.offY;
                saveConfig();
                mouse.probe = false;
                mouse.probeStep = 0;
                char msg[128];
                std::snprintf(msg, sizeof msg, "Puntero calibrado: escala x%.3f  offset %+.0f,%+.0f", mouse.scale,
                              mouse.offX, mouse.offY);
                toast(msg);
            } else {
                toast("Los clics quedaron demasiado juntos - repite el circulo 2");
            }
        }
    }
    // Nothing else in the interface sees the calibration clicks.
    io.MouseDown[0] = false;
    io.MouseClicked[0] = false;
    io.MouseWheel = 0;
    io.MouseWheelH = 0;
}

void drawMouseCalibProbe(App& app) {
    if (!app.mouse.probe) return;
    const ImGuiIO& io = ImGui::GetIO();
    const float W = io.DisplaySize.x, H = io.DisplaySize.y;
    const ImU32 accent = palette()[kPalAccent];
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowBgAlpha(0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("##mcalib", nullptr, flags);
    ImGui::PopStyleVar();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), 0x82000000);

    char title[64];
    std::snprintf(title, sizeof title, "CALIBRACION DEL PUNTERO   (%d/2)", app.mouse.probeStep + 1);
    const char* line2 = "Haz clic EN EL CENTRO del circulo con el boton izquierdo";
    const char* line3 = "Esc = ajustar a mano ([ ] escala, flechas offset)";
    const float Lh = ImGui::GetTextLineHeight();
    const float Wt = std::max({ImGui::CalcTextSize(title).x, ImGui::CalcTextSize(line2).x, ImGui::CalcTextSize(line3).x});
    const float x = std::max(6.0f, W / 2 - Wt / 2 - 12);
    dl->AddRectFilled(ImVec2(x, 14), ImVec2(x + Wt + 24, 14 + 3 * Lh + 18), 0xF60B0D0C);
    dl->AddRect(ImVec2(x, 14), ImVec2(x + Wt + 24, 14 + 3 * Lh + 18), accent, 0, 0, 2);
    dl->AddText(ImVec2(x + 12, 22), accent, title);
    dl->AddText(ImVec2(x + 12, 22 + Lh), 0xFFE1EBEB, line2);
    dl->AddText(ImVec2(x + 12, 22 + 2 * Lh), 0xFF96A0A0, line3);

    const ImVec2 c = calibTarget(app.mouse.probeStep, W, H);
    dl->AddCircleFilled(c, 54, 0x184FDFDF, 48);
    dl->AddCircle(c, 54, accent, 48, 2);
    dl->AddCircle(c, 29.7f, 0x504FDFDF, 32, 1);
    dl->AddLine(ImVec2(c.x - 70, c.y), ImVec2(c.x - 46, c.y), accent, 1.5f);
    dl->AddLine(ImVec2(c.x + 46, c.y), ImVec2(c.x + 70, c.y), accent, 1.5f);
    dl->AddLine(ImVec2(c.x, c.y - 70), ImVec2(c.x, c.y - 46), accent, 1.5f);
    dl->AddLine(ImVec2(c.x, c.y + 46), ImVec2(c.x, c.y + 70), accent, 1.5f);
    dl->AddCircleFilled(c, 3, accent, 12);
    ImGui::End();
}

// ---- overlays --------------------------------------------------------------------------------

void App::endPointerOverlay() {
    mouse.debugMouse = false;
    mouse.probe = false;
    mouse.probeStep = 0;
    mouse.calibSeen = true;
    saveConfig();
}

// Keyboard tuning of the correction while the overlay is up (not during the probe).
static void tunePointer(App& app, float suggested) {
    const ImGuiIO& io = ImGui::GetIO();
    const float scaleStep = io.KeyShift ? 0.1f : 0.02f;
    const float offStep = io.KeyShift ? 10.0f : 1.0f;
    bool touched = false;
    auto key = [&](int k, bool repeat = true) {
        bool p = ImGui::IsKeyPressed(k, repeat);
        touched = touched || p;
        return p;
    };
    if (key(GLFW_KEY_LEFT_BRACKET)) app.mouse.scale = std::max(0.2f, app.mouse.scale - scaleStep);
    if (key(GLFW_KEY_RIGHT_BRACKET)) app.mouse.scale = std::min(4.0f, app.mouse.scale + scaleStep);
    if (key(GLFW_KEY_LEFT)) app.mouse.offX -= offStep;
    if (key(GLFW_KEY_RIGHT)) app.mouse.offX += offStep;
    if (key(GLFW_KEY_UP)) app.mouse.offY -= offStep;
    if (key(GLFW_KEY_DOWN)) app.mouse.offY += offStep;
    if (key(GLFW_KEY_0)) {
        app.mouse.scale = 1;
        app.mouse.offX = app.mouse.offY = 0;
    }
    if (!io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_C, false)) {
        app.mouse.probe = true;
        app.mouse.probeStep = 0;
    }
    const bool identity = app.mouse.scale == 1 && app.mouse.offX == 0 && app.mouse.offY == 0;
    if (key(GLFW_KEY_ENTER, false) || key(GLFW_KEY_KP_ENTER, false)) {
        if (suggested > 0 && identity) app.mouse.scale = suggested;
        app.mouse.debugMouse = false;
    }
    if (touched) {
        app.mouse.calibSeen = !(app.mouse.scale == 1 && app.mouse.offX == 0 && app.mouse.offY == 0);
        app.saveConfig();
    }
}

void pointerGestureLine(const App& app, float dragDist2, char* out, std::size_t size) {
    std::snprintf(out, size,
                  "gest: drag=%d hover{clip=%d edge=%d fade=%d pat=%d} sample{arm=%d act=%d} dragDist2=%.0f",
                  int(app.canvas.dragMode), app.canvas.hoverClipId, app.canvas.hoverEdge, app.canvas.hoverFade, app.canvas.hoverPatternTrack,
                  int(app.canvas.poolDragActive), int(app.canvas.poolDragInHand), dragDist2);
}

static void drawPointerOverlay(App& app) {
    ImGuiIO& io = ImGui::GetIO();
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImU32 accent = palette()[kPalAccent];
    const ImVec2 m = io.MousePos;
    fg->AddLine(ImVec2(m.x - 24, m.y), ImVec2(m.x + 24, m.y), 0xDC5050FF, 2);
    fg->AddLine(ImVec2(m.x, m.y - 24), ImVec2(m.x, m.y + 24), 0xDC5050FF, 2);

    double cx = 0, cy = 0;
    int ww = 0, wh = 0, fbw = 0, fbh = 0;
    float csx = 1, csy = 1;
    if (app.window) {
        glfwGetCursorPos(app.window, &cx, &cy);
        glfwGetWindowSize(app.window, &ww, &wh);
        glfwGetFramebufferSize(app.window, &fbw, &fbh);
        glfwGetWindowContentScale(app.window, &csx, &csy);
    }
    char gest[200];
    pointerGestureLine(app, io.MouseDragMaxDistanceSqr[0], gest, sizeof gest);
    char info[560];
    std::snprintf(info, sizeof info,
                  "mouse(%.0f,%.0f) x%.2f off(%.0f,%.0f) | glfw cursor(%.0f,%.0f)\n"
                  "display(%.0f,%.0f) fbScale(%.2f,%.2f)\n"
                  "window %dx%d  fb %dx%d  contentScale %.2f\n%s",
                  m.x, m.y, app.mouse.scale, app.mouse.offX, app.mouse.offY, cx, cy, io.DisplaySize.x, io.DisplaySize.y,
                  io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y, ww, wh, fbw, fbh, csx, gest);

    const float s = suggestedPointerScale(io.DisplayFramebufferScale.x, csx);
    if (!app.mouse.probe) {
        tunePointer(app, s);
        const bool identity = app.mouse.scale == 1 && app.mouse.offX == 0 && app.mouse.offY == 0;
        const char* title = "AJUSTA EL PUNTERO";
        char l2[128], l4[96];
        std::snprintf(l2, sizeof l2, "o a mano:  [ ]  escala x%.2f      flechas  offset %+.0f,%+.0f px", app.mouse.scale,
                      app.mouse.offX, app.mouse.offY);
        l4[0] = 0;
        if (s > 0 && identity) std::snprintf(l4, sizeof l4, "sugerencia detectada: x%.2f  (Enter la aplica)", s);
        const char* lines[4] = {"CALIBRAR EL PUNTERO: pulsa C y haz clic en los 2 circulos", l2,
                                "0  reset      Enter  guardar y cerrar      F12  cerrar", l4};
        float Wt = ImGui::CalcTextSize(title).x;
        for (const char* l : lines)
            if (*l) Wt = std::max(Wt, ImGui::CalcTextSize(l).x);
        const float Lh = ImGui::GetTextLineHeight();
        const int n = l4[0] ? 6 : 5;
        const float x = std::max(6.0f, io.DisplaySize.x / 2 - Wt / 2 - 12);
        fg->AddRectFilled(ImVec2(x, 10), ImVec2(x + Wt + 24, 10 + n * Lh + 14), 0xF20B0D0C);
        fg->AddRect(ImVec2(x, 10), ImVec2(x + Wt + 24, 10 + n * Lh + 14), accent, 0, 0, 2);
        fg->AddText(ImVec2(x + 12, 16), accent, title);
        float y = 16 + Lh;
        for (const char* l : lines) {
            if (!*l) continue;
            fg->AddText(ImVec2(x + 12, y), 0xFFE1EBEB, l);
            y += Lh;
        }
    }

    const ImVec2 ts = ImGui::CalcTextSize(info);
    float bx = m.x + 18, by = m.y + 18;
    if (bx + ts.x + 8 > io.DisplaySize.x) bx = m.x - ts.x - 26;
    if (by + ts.y + 8 > io.DisplaySize.y) by = m.y - ts.y - 26;
    bx = std::max(bx, 4.0f);
    by = std::max(by, 4.0f);
    fg->AddRectFilled(ImVec2(bx, by), ImVec2(bx + ts.x + 8, by + ts.y + 6), 0xE6000000);
    fg->AddText(ImVec2(bx + 4, by + 3), 0xFF78AAFF, info);
}

static void drawRectOverlay(App& app) {
    if (!app.dialogs.layoutDumped && ImGui::GetFrameCount() > 9) {
        dumpLayoutToFile();
        app.dialogs.layoutDumped = true;
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_F12, true)) {
        dumpLayoutToFile();
        dumpStateFile(app);
    }
    ImGuiContext& g = *GImGui;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImVec2 m = ImGui::GetIO().MousePos;
    ImGuiWindow* hovered = g.HoveredWindow;
    const ImGuiWindow* top = nullptr;
    for (int i = g.Windows.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = g.Windows[i];
        if (!w->WasActive && !w->Active) continue;
        if (w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow)) continue;
        if (w->Size.x < 8 || w->Size.y < 8) continue;
        const ImU32 col = w == hovered ? 0xFF46D2FF : 0x96FFC86E;
        fg->AddRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), col, 0, 0, 1.5f);
        char label[160];
        std::snprintf(label, sizeof label, "%s   %.0fx%.0f", w->Name, w->Size.x, w->Size.y);
        fg->AddText(ImGui::GetFont(), 14, ImVec2(w->Pos.x + 3, w->Pos.y + 3), col, label);
        if (!top && ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)).Contains(m)) top = w;
    }
    char footer[200];
    if (top) std::snprintf(footer, sizeof footer, "mouse(%.0f,%.0f)  top-most window under cursor = %s", m.x, m.y, top->Name);
    else std::snprintf(footer, sizeof footer, "mouse(%.0f,%.0f)", m.x, m.y);
    const ImVec2 ts = ImGui::CalcTextSize(footer);
    fg->AddRectFilled(ImVec2(6, 6), ImVec2(6 + ts.x + 8, 6 + ts.y + 6), 0xDC000000);
    fg->AddText(ImVec2(10, 9), 0xFF46D2FF, footer);
}

void drawDebugOverlay(App& app) {
    if (app.mouse.debugMouse) drawPointerOverlay(app);
    if (app.mouse.debugRects) drawRectOverlay(app);
}

}  // namespace qd
