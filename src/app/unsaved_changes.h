// Whether the project has changes not on disk, and the question asked before
// an action would discard them. Held by App as `unsaved`; the functions are
// App's (unsaved_changes.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

// Actions that would discard the project ask first while it is modified.
enum class Discard { None, NewProject, OpenProject, OpenPath, Quit };
enum class GuardAnswer { Save, DontSave, Cancel };

struct UnsavedState {
    // The project is modified when the history stands elsewhere than where it stood
    // at the last open or save, or when a change that undo does not cover (a sample
    // added to the pool, a restored recovery copy) happened since.
    uint64_t savedPosition = 0;
    uint64_t outsideEdits = 0, savedOutsideEdits = 0;
    std::string shownTitle;  // what the window's title shows now
    Discard guardAction = Discard::None;  // waiting for an answer to "Save changes to NAME?"
    std::string guardPath;                // OpenPath: the project or package to open
    std::vector<std::string> guardDropRest;  // dropped paths after the guarded one
    bool guardPopupPending = false;          // the question opens at the next modal pass
};

}  // namespace qd
