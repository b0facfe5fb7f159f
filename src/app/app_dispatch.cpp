// Menu actions waiting for the end of the frame, file-browser results, dropped files.
#include "app/app.h"
#include "export/export_form.h"

namespace qd {

void App::openFileDialog(bool save, const char* title, const char* filter, const char* start) {
    fileDialog.reset();
    fileDialog.begin(save, title, filter, start);
}

void App::dispatchAction() {
    int action = pendingAction;
    pendingAction = kActionNone;
    const std::string here = project.path.empty() ? "." : project.path;
    // The folder the browser for `purpose` starts in: the one last used for it, else `fallback`.
    auto from = [this](int purpose, const std::string& fallback) { return startFolder(places, purpose, fallback); };
    switch (action) {
        // New, Open and Quit would discard the project: they ask first while it is modified.
        case kActionNewProject: guardedRun(Discard::NewProject); break;
        case kActionOpenProject: guardedRun(Discard::OpenProject); break;
        case kActionSaveProject:
            if (!project.path.empty()) {
                saveProjectPath(project.path);
            } else {
                openFileDialog(true, "Save Project As", "*.qdmp", from(kPurposeSaveProject, ".").c_str());
                dialogPurpose = kPurposeSaveProject;
            }
            break;
        case kActionSaveProjectAs:
            openFileDialog(true, "Save Project As", "*.qdmp", project.path.empty() ? from(kPurposeSaveProjectAs, here).c_str() : here.c_str());
            dialogPurpose = kPurposeSaveProjectAs;
            break;
        case kActionImportSample:
            openFileDialog(false, "Import Sample", "*.wav;*.wave;*.flac;*.mp3;*.ogg", from(kPurposeImportSample, here).c_str());
            dialogPurpose = kPurposeImportSample;
            break;
        case kActionExportMixdown: {
            static const char* kFilters[] = {"*.wav", "*.flac", "*.ogg", "*.mp3", "*.mp4"};
            int f = exportJob.settings.format >= 0 && exportJob.settings.format <= 4 ? exportJob.settings.format : 0;
            openFileDialog(true, "Export Mixdown", kFilters[f], from(kPurposeExportMixdown, ".").c_str());
            fileDialog.name = exportFileName(project.path, f);  // a name to accept or change
            copyInto(fileDialog.nameBuf, sizeof fileDialog.nameBuf, fileDialog.name);
            dialogPurpose = kPurposeExportMixdown;
            break;
        }
        case kActionExportPackage:
            openFileDialog(true, "Export Project Package", "*.vdp", from(kPurposeExportPackage, ".").c_str());
            fileDialog.name = withExtension(exportFileName(project.path, 0), ".vdp");
            copyInto(fileDialog.nameBuf, sizeof fileDialog.nameBuf, fileDialog.name);
            dialogPurpose = kPurposeExportPackage;
            break;
        case kActionLoadSoundFont:
            openFileDialog(false, "Load SoundFont", "*.sf2", from(kPurposeLoadSoundFont, soundFontPath.empty() ? "." : soundFontPath).c_str());
            dialogPurpose = kPurposeLoadSoundFont;
            break;
        case kActionImportMidi:
            openFileDialog(false, "Import MIDI", "*.mid;*.midi", from(kPurposeImportMidi, here).c_str());
            dialogPurpose = kPurposeImportMidi;
            break;
        case kActionExportMidi:
            openFileDialog(true, "Export MIDI", "*.mid", from(kPurposeExportMidi, here).c_str());
            dialogPurpose = kPurposeExportMidi;
            break;
        case kActionQuit: guardedRun(Discard::Quit); break;
        default: break;
    }
}

void App::dispatchDialogResult() {
    int purpose = dialogPurpose;
    dialogPurpose = kPurposeNone;
    if (purpose == kPurposeNone) return;
    const std::string path = fileDialog.result;
    if (path.empty()) {
        if (purpose == kPurposeCoverImage) exportJob.dialogOpen = true;  // the cover browser returns to the export dialog
        if (purpose == kPurposeSaveBeforeDiscard) guardSaved(false);  // no file chosen: the waiting action is dropped
        return;
    }
    rememberFolder(places, purpose, path);
    switch (purpose) {
        case kPurposeOpenProject: openProjectOrPackage(path); break;
        case kPurposeSaveProject:
        case kPurposeSaveProjectAs: saveProjectPath(path); break;
        case kPurposeImportSample: addSampleFile(path); break;
        case kPurposeExportMixdown:
            if (!exportJob.thread.joinable()) exportMixdown(path.c_str());
            break;
        case kPurposeExportPackage: exportPackagePath(path); break;
        case kPurposeCoverImage:
            exportJob.settings.coverPath = path;
            exportJob.dialogOpen = true;
            break;
        case kPurposeLoadSoundFont: selectSoundFont(path); break;
        case kPurposeSaveBeforeDiscard: guardSaved(saveProjectPath(path)); break;
        case kPurposeImportMidi: importMidiPath(*this, path); break;
        case kPurposeExportMidi: exportMidiPath(*this, path); break;
        default: break;
    }
}

void App::handleDrop() {
    dropPending = false;
    std::vector<std::string> paths;
    paths.swap(droppedPaths);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        std::string ext = extOf(p);
        if (ext == ".qdmp" || ext == ".vdp") {
            if (projectModified()) {
                // Ask first; the files dropped after this one wait for the answer.
                unsaved.guardDropRest.assign(paths.begin() + long(i) + 1, paths.end());
                guardedRun(Discard::OpenPath, p);
                return;
            }
            openProjectOrPackage(p);
        } else if (ext == ".wav" || ext == ".wave" || ext == ".flac" || ext == ".mp3" || ext == ".ogg") {
            addSampleFile(p);
        } else if (isMidiFilePath(p)) {
            importMidiPath(*this, p);
        }
        // project, audio and .mid files are dispatched by extension; anything else is ignored
    }
}

}  // namespace qd
