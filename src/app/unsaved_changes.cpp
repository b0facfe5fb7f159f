// The modified flag, the window title that shows it, and the question asked
// before an action would throw unsaved work away.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>

#include "app/app.h"

namespace qd {

bool App::projectModified() const {
    return history.position() != unsaved.savedPosition || unsaved.outsideEdits != unsaved.savedOutsideEdits;
}

void App::markSaved() {
    unsaved.savedPosition = history.position();
    unsaved.savedOutsideEdits = unsaved.outsideEdits;
}

std::string App::projectDisplayName() const { return project.path.empty() ? "Untitled" : fileLeaf(project.path); }

std::string App::windowTitle() const {
    std::string title;
    if (project.path.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %s - Sampler DAW", kProductName, kProductVersion);
        title = buf;
    } else {
        title = std::string(kProductName) + " - " + fileLeaf(project.path);
    }
    if (projectModified()) title += " *";
    return title;
}

void App::refreshWindowTitle() {
    std::string title = windowTitle();
    if (title == unsaved.shownTitle) return;
    unsaved.shownTitle = title;
    if (window) glfwSetWindowTitle(window, title.c_str());
}

void App::guardedRun(Discard action, const std::string& path) {
    if (action == Discard::None) return;
    if (!projectModified()) {
        runDiscardAction(action, path);
        return;
    }
    unsaved.guardAction = action;
    unsaved.guardPath = path;
    unsaved.guardPopupPending = true;
}

void App::runDiscardAction(Discard action, const std::string& path) {
    switch (action) {
        case Discard::NewProject: newProject(); break;
        case Discard::OpenProject:
            openFileDialog(false, "Open Project", "*.*",
                           startFolder(places, kPurposeOpenProject, project.path.empty() ? "." : project.path).c_str());
            dialogPurpose = kPurposeOpenProject;
            break;
        case Discard::OpenPath: openProjectOrPackage(path); break;
        case Discard::Quit: running = false; break;
        case Discard::None: break;
    }
    // Files dropped after the project that asked go on to the project now open.
    if (!unsaved.guardDropRest.empty()) {
        droppedPaths.swap(unsaved.guardDropRest);
        unsaved.guardDropRest.clear();
        dropPending = true;
    }
}

void App::answerGuard(GuardAnswer answer) {
    Discard action = unsaved.guardAction;
    std::string path = unsaved.guardPath;
    unsaved.guardPopupPending = false;
    if (action == Discard::None) return;
    switch (answer) {
        case GuardAnswer::Cancel:
            unsaved.guardAction = Discard::None;
            unsaved.guardDropRest.clear();
            break;
        case GuardAnswer::DontSave:
            unsaved.guardAction = Discard::None;
            removeRecovery(*this);
            runDiscardAction(action, path);
            break;
        case GuardAnswer::Save:
            if (project.path.empty()) {
                // The browser chooses the file; dispatchDialogResult carries on with guardSaved.
                openFileDialog(true, "Save Project As", "*.qdmp", ".");
                dialogPurpose = kPurposeSaveBeforeDiscard;
            } else {
                guardSaved(saveProjectPath(project.path));
            }
            break;
    }
}

void App::guardSaved(bool ok) {
    Discard action = unsaved.guardAction;
    std::string path = unsaved.guardPath;
    unsaved.guardAction = Discard::None;
    if (!ok) {  // a failed or cancelled save keeps the project and drops the action
        unsaved.guardDropRest.clear();
        return;
    }
    runDiscardAction(action, path);
}


}  // namespace qd
