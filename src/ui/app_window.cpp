// The window: start-up, the main loop, one frame of the program (its panels in
// order), and teardown.
#include "app/app.h"
#include "ui/export/export_dialog.h"
#include "ui/arrangement/bars.h"
#include "ui/arrangement/canvas.h"
#include "ui/arrangement/canvas_menu.h"
#include "ui/common/diagnostics.h"
#include "ui/common/dialogs.h"
#include "ui/common/dock.h"
#include "ui/arrangement/samples_panel.h"
#include "ui/fx/fx_rack.h"
#include "ui/midi/panels.h"
#include "app/quit_signals.h"
#include "ui/common/file_dialog.h"
#include "ui/common/theme.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>

namespace qd {

static void dropCallback(GLFWwindow* w, int count, const char** paths) {
    App* app = static_cast<App*>(glfwGetWindowUserPointer(w));
    if (!app) return;
    app->droppedPaths.assign(paths, paths + count);
    app->dropPending = true;
}

// The window's close button asks like Quit does; the window stays until the answer.
static void closeCallback(GLFWwindow* w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    if (App* app = static_cast<App*>(glfwGetWindowUserPointer(w))) app->pendingAction = kActionQuit;
}

bool App::init(int argc, char** argv) {
    readEnvironment();
    parseCommandLine(argc, argv);
    switch (cli.stop) {
        case CommandLine::Help:
            std::fputs(kCommandLineUsage, stdout);
            std::printf("\nUser guide: %s\n", installedGuidePath().c_str());
            return false;
        case CommandLine::Version:
            std::printf("%s %s\n", kProductName, kProductVersion);
            return false;
        case CommandLine::Unknown:
            std::fprintf(stderr, "vandrel: unknown option %s (see vandrel --help)\n", cli.unknownOption.c_str());
            exitCode = 2;
            return false;
        case CommandLine::None: break;
    }

    if (selfTest) {
        int failures = runSelfTest();
        std::printf("Vandrel self-test: %s (%d failures)\n", failures == 0 ? "PASS" : "FAIL", failures);
        std::fflush(stdout);
        exitCode = failures == 0 ? 0 : 1;
        return false;
    }

    if (std::getenv("QD_DEBUG_RECTS")) mouse.debugRects = true;
    if (std::getenv("QD_DEBUG_MOUSE")) mouse.debugMouse = true;
    dialogs.diagnostics = std::getenv("QD_DIAGNOSTICS") || mouse.debugRects || mouse.debugMouse;
    if (const char* f = std::getenv("QD_LAYOUT_FILE")) dialogs.layoutFile = f;

    auto fatal = [this] {
        std::fputs("Vandrel: fatal init error (no GL context).\n", stderr);
        exitCode = 1;
        return false;
    };
    if (!glfwInit()) return fatal();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);

    char title[96];
    std::snprintf(title, sizeof title, "%s %s - Sampler DAW", kProductName, kProductVersion);
    int w = win.cliW > 0 ? win.cliW : 1280;
    int h = win.cliH > 0 ? win.cliH : 820;
    window = glfwCreateWindow(w, h, title, nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return fatal();
    }
    setAppWindowIcon(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwSetWindowUserPointer(window, this);
    glfwSetDropCallback(window, dropCallback);
    glfwSetWindowCloseCallback(window, closeCallback);
    installWakeCallbacks(*this);  // before the GUI backend, which chains to them

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;  // the dock layout is rebuilt, never loaded
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    setupFonts(*this);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    setupPresent(*this);
    applyTheme();
    guiUp = true;

    loadConfig();
    engine.init(audio.device, audio.bufferFrames);
    installQuitSignals();  // after the audio library, so no handler of its own stays in place
    engine.masterGain.store(masterVolume);
    if (!mouse.calibSeen) {  // first run: the pacing.pointer calibration probe starts
        mouse.debugMouse = true;
        mouse.probe = true;
    }

    int ww = win.cliW > 0 ? win.cliW : win.w;
    int wh = win.cliH > 0 ? win.cliH : win.h;
    glfwSetWindowSize(window, ww, wh);
    if (!cli.hadWidth && win.x >= 0 && win.y >= 0) glfwSetWindowPos(window, win.x, win.y);

    playhead = configPlayhead;
    addDefaultTracks();
    handleStartupFiles();
    recovery.enabled = true;
    startRecovery(*this);
    lookForOrphanTakes(*this);
    refreshWindowTitle();
    return true;
}

void App::run() {
    ImGuiIO& io = ImGui::GetIO();
    while (running && !glfwWindowShouldClose(window)) {
        if (somethingMoves(*this) || pacing.busyFrames > 0 || frameLimit >= 0 || pacing.pointer.waiting()) glfwPollEvents();
        else waitForWork(*this);
        if (int sig = pendingQuitSignal()) {  // SIGINT, SIGTERM, SIGHUP: quit without asking
            quitSignal = sig;
            running = false;
            break;
        }
        if (!wantsFrame(*this)) {  // nothing moved and nothing came in: no frame
            recoveryTick(*this);
            continue;
        }
        const double frameStart = steadySeconds();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        holdShortKeyPresses(*this);
        applyPointerEvents(*this);
        // Pointer correction: the backend has written this frame's position; fix it before ImGui reads it.
        if ((mouse.scale != 1.0f || mouse.offX != 0 || mouse.offY != 0) && ImGui::IsMousePosValid(&io.MousePos)) {
            io.MousePos.x = io.MousePos.x * mouse.scale + mouse.offX;
            io.MousePos.y = io.MousePos.y * mouse.scale + mouse.offY;
        }
        ImGui::NewFrame();
        frameOne();
        ImGui::Render();
        writeLayoutFile(*this);
        frameBuilt(*this);

        presentFrame(*this);
        refreshWindowTitle();
        if (frameLimit < 0) paceFrame(*this, frameStart);

        if (frameLimit >= 0 && ++framesRun >= frameLimit) {
            running = false;
            break;
        }
    }
}

void App::frameOne() {
    grid.unit = canvas.gridUnit;
    if (canvas.gridUnit < 0 && !canvas.autoSubdivide) grid.unit = 0;
    if (dropPending) handleDrop();
    if (mouse.probe) mouseCalibProbeInput();
    keyboard();
    syncTransport(*this);
    sendEngineState();
    pianoRoll.openAtFrameStart = pianoRoll.open;

    drawGod(*this);  // dock host and main menu: first of the panels
    drawTopBar(*this);
    drawSamplesPanel(*this);
    drawInspectorPanel(*this);
    drawPatternsPanel(*this);
    drawFxPanel(*this);
    if (fxRack.openRequested && ImGui::GetFrameCount() == 8) ImGui::SetWindowFocus("TRACK INSPECTOR");
    drawArrangement(*this);
    drawPianoRollPanel(*this);
    drawBottomBar(*this);

    dispatchAction();
    drawExportModal(*this);
    drawAboutModal(*this);
    drawShortcutsModal(*this);
    drawClipNoteModal(*this);
    drawSaveChangesModal(*this);
    drawRecoveryModal(*this);
    drawOrphanTakeModal(*this);
    if (mouse.probe) drawMouseCalibProbe(*this);

    if (fileDialog.open && fileDialogUI(fileDialog)) dispatchDialogResult();

    recoveryTick(*this);
    if (statusTime > 0 && !statusText.empty()) drawToast(*this);
    sampleDragFrame(*this);
    patternDragFrame(*this);
    drawDebugOverlay(*this);
    if (statusTime > 0) {
        statusTime -= ImGui::GetIO().DeltaTime;
        if (statusTime < 0) statusTime = 0;
    }
}

void App::shutdown() {
    saveConfig();
    stopRecovery(*this);
    if (exportJob.thread.joinable()) {
        exportJob.cancel.store(true);
        exportJob.thread.join();
    }
    engine.shutdown();
    if (guiUp) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        guiUp = false;
    }
    if (window) {
        glfwDestroyWindow(window);
        window = nullptr;
        glfwTerminate();
    }
}

}  // namespace qd
