// The in-app file browser's modal window (state and rules in view/file_browser.h).
#pragma once
#include "view/file_browser.h"

namespace qd {

// Draws the browser; true in the frame in which it closes (chosen or cancelled).
bool fileDialogUI(FileDialogState& st);

}  // namespace qd
