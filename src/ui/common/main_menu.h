// Which items of the Edit menu can be chosen.
#pragma once

namespace qd {

struct App;

struct EditMenuEnabled {
    bool undo = false, redo = false;
    bool cut = false, copy = false, paste = false, del = false, duplicate = false;
    bool selectAll = false;
};
EditMenuEnabled editMenuEnabled(const App& app);
// The menu bar's contents.
void drawMainMenu(App& app);

}  // namespace qd
