// The window's place and size and the pointer's correction, as the settings
// file and the command line give them. Held by App as `win` and `mouse`.
#pragma once
#include <imgui.h>

namespace qd {

struct WindowPlacement {
    int w = 1280, h = 820;  // size (from the settings file, else the default)
    int x = -1, y = -1;     // position, -1 = let the window manager choose
    int cliW = 0, cliH = 0; // "--width" / "--height", 0 = not given
};

// Correction of pointer positions for X servers that report them scaled or
// shifted, and the probe that measures it.
struct PointerSettings {
    float scale = 1.0f;
    float offX = 0, offY = 0;
    bool scaleLocked = false, offsetLocked = false;  // given on the command line or environment
    bool calibSeen = false;  // the user has seen (or dismissed) the calibration
    bool debugMouse = false, debugRects = false;  // diagnostic overlays
    bool probe = false;       // the calibration probe is running
    int probeStep = 0;        // 0 waits for the first click, 1 for the second
    ImVec2 firstClick{0, 0};  // raw window coordinates of the first click
};

}  // namespace qd
