// What the program's own modal windows and the debug overlay remember between
// frames. Held by App as `dialogs`.
#pragma once

namespace qd {

struct DialogsState {
    bool aboutOpen = false;
    bool shortcutsOpen = false;
    float shortcutsTableHeight = 0;  // the rows' full height, as laid out last frame
    bool layoutDumped = false;       // the debug overlay's automatic layout dump was written
};

}  // namespace qd
