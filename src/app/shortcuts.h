// The table shown by the "Keyboard Shortcuts" dialog.
#pragma once

namespace qd {

struct Shortcut {
    const char* keys;
    const char* action;
};

inline constexpr int kShortcutCount = 31;
extern const Shortcut kShortcuts[kShortcutCount];

}  // namespace qd
