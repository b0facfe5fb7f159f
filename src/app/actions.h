// Commands the menu, the keyboard and the panels leave for the end of the frame,
// and what the file browser was opened for.
#pragma once

namespace qd {

// Commands waiting in App::pendingAction for the end of the frame (set by the
// menu, the keyboard and the panels; App::dispatchAction runs them).
enum PendingAction : int {
    kActionNone = 0,
    kActionNewProject = 1,
    kActionOpenProject = 2,
    kActionSaveProject = 3,  // to the project's own path, else through the browser
    kActionSaveProjectAs = 4,
    kActionImportSample = 5,
    kActionExportMixdown = 6,
    kActionExportPackage = 7,
    kActionLoadSoundFont = 8,
    kActionQuit = 9,  // asks first while the project has unsaved changes
    kActionImportMidi = 10,
    kActionExportMidi = 11,
};

// What the open file browser was opened for (App::dialogPurpose); read by
// App::dispatchDialogResult when the browser closes.
enum DialogPurpose : int {
    kPurposeNone = 0,
    kPurposeOpenProject = 1,
    kPurposeSaveProject = 2,  // "Save Project" of a project without a path
    kPurposeSaveProjectAs = 3,
    kPurposeImportSample = 4,
    kPurposeExportMixdown = 5,
    kPurposeExportPackage = 6,
    kPurposeCoverImage = 7,  // the export dialog's cover image; the dialog returns afterwards
    kPurposeLoadSoundFont = 8,
    kPurposeSaveBeforeDiscard = 9,  // "[ SAVE ]" of the unsaved-changes question; the action carries on
    kPurposeImportMidi = 10,
    kPurposeExportMidi = 11,
};

}  // namespace qd
