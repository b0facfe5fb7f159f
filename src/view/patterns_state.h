// The patterns panel's own state: the pattern being renamed and where its
// buttons were drawn. Plain data; App holds one.
#pragma once

namespace qd {

inline constexpr int kDrumRows = 4;
inline constexpr const char* kDrumRowNames[kDrumRows] = {"Kick", "Snare", "Closed Hat", "Open Hat"};
inline constexpr int kDrumPitches[kDrumRows] = {36, 38, 42, 46};

// Centres of the panel's buttons in the last frame (screen pixels), for tests and tools.
struct PatternsGeometry {
    bool drumShown = false;
    float stepX[kDrumRows][16] = {}, stepY[kDrumRows][16] = {};
    float newX = 0, newY = 0;  // "[ + New Pattern ]"
    // The selected track's pattern list: rows (name, duplicate, delete) and its "+ New" button.
    static constexpr int kMaxRows = 32;
    int rows = 0;
    int rowPattern[kMaxRows] = {};
    float rowX[kMaxRows] = {}, rowY[kMaxRows] = {}, dupX[kMaxRows] = {}, delX[kMaxRows] = {};
    float addX = 0, addY = 0;
};

struct PatternsState {
    int renaming = 0;          // track whose name is being edited (0 none)
    char renameBuffer[256] = {};
    bool renameFocus = false;  // the rename field takes the keyboard focus when next drawn
    PatternsGeometry geo;
    // The pattern chosen in the list for editing when no instance of it is selected.
    int chosenTrack = 0, chosenPattern = 0;
    int renamingPattern = -1;  // pattern of the selected track whose name is being edited (-1 none)
    char patternNameBuffer[256] = {};
};

}  // namespace qd
