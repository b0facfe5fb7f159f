// What the program's own modal windows and the debug overlay remember between
// frames. Held by App as `dialogs`.
#pragma once
#include <string>

namespace qd {

struct DialogsState {
    bool aboutOpen = false;
    bool shortcutsOpen = false;
    float shortcutsTableHeight = 0;  // the rows' full height, as laid out last frame
    bool layoutDumped = false;       // the debug overlay's automatic layout dump was written
    // The diagnostics switch: QD_DIAGNOSTICS (or either QD_DEBUG_ overlay) in the
    // environment, or F12. It adds the debug items to the Help menu.
    bool diagnostics = false;
    // QD_LAYOUT_FILE: where the shown windows' rectangles are written whenever
    // they change (scripts that take pictures of the window crop panels by it),
    // and the text last written there.
    std::string layoutFile;
    std::string layoutWritten;
};

}  // namespace qd
