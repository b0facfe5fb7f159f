// Menu actions waiting for the end of the frame, file-browser results, dropped files.
#include "app/app.h"

namespace qd {

void App::openFileDialog(bool save, const char* title, const char* filter, const char* start) {
    fileDialog.reset();
    fileDialog.begin(save, title, filter, start);
}

void App::dispatchAction() {
    int action = pendingAction;
    pendingAction = 0;
    const char* here = project.path.empty() ? "." : project.path.c_str();
    switch (action) {
        case 1: newProject(); break;
        case 2: openFileDialog(false, "Open Project", "*.*", here); dialogPurpose = 1; break;
        case 3:
            if (!project.path.empty()) {
                saveProjectPath(project.path);
            } else {
                openFileDialog(true, "Save Project As", "*.qdmp", ".");
                dialogPurpose = 2;
            }
            break;
        case 4: openFileDialog(true, "Save Project As", "*.qdmp", here); dialogPurpose = 3; break;
        case 5: openFileDialog(false, "Import Sample", "*.wav;*.wave;*.flac;*.mp3;*.ogg", here); dialogPurpose = 4; break;
        case 6: {
            static const char* kFilters[] = {"*.wav", "*.flac", "*.ogg", "*.mp3", "*.mp4"};
            int f = exportSettings.format >= 0 && exportSettings.format <= 4 ? exportSettings.format : 0;
            openFileDialog(true, "Export Mixdown", kFilters[f], ".");
            dialogPurpose = 5;
            break;
        }
        case 7: openFileDialog(true, "Export Project Package", "*.vdp", "."); dialogPurpose = 6; break;
        case 8:
            openFileDialog(false, "Load SoundFont", "*.sf2", soundFontPath.empty() ? "." : soundFontPath.c_str());
            dialogPurpose = 8;
            break;
        default: break;
    }
}

void App::dispatchDialogResult() {
    int purpose = dialogPurpose;
    dialogPurpose = 0;
    if (purpose == 0) return;
    const std::string path = fileDialog.result;
    if (path.empty()) {
        if (purpose == 7) exportDialogOpen = true;  // the cover browser returns to the export dialog
        return;
    }
    switch (purpose) {
        case 1: openProjectOrPackage(path); break;
        case 2:
        case 3: saveProjectPath(path); break;
        case 4: addSampleFile(path); break;
        case 5:
            if (!exportThread.joinable()) exportMixdown(path.c_str());
            break;
        case 6: exportPackagePath(path); break;
        case 7:
            exportSettings.coverPath = path;
            exportDialogOpen = true;
            break;
        case 8: selectSoundFont(path); break;
        default: break;
    }
}

void App::handleDrop() {
    dropPending = false;
    std::vector<std::string> paths;
    paths.swap(droppedPaths);
    for (const std::string& p : paths) {
        std::string ext = extOf(p);
        if (ext == ".qdmp" || ext == ".vdp") openProjectOrPackage(p);
        else if (ext == ".wav" || ext == ".wave" || ext == ".flac" || ext == ".mp3" || ext == ".ogg") addSampleFile(p);
        // project files and audio files are dispatched by extension; anything else is ignored
    }
}

}  // namespace qd
