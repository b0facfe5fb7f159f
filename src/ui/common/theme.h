// The program's look: ImGui style and colours, the interface and track
// palettes, and the pixel font.
#pragma once
#include <imgui.h>

#include <cstddef>

namespace qd {

struct App;

// Writes the style values and colours into the current ImGui style.
void applyTheme();

// Entries of palette(), by role.
enum PaletteEntry : int {
    kPalBackground = 0,    // background; text of a lit bar toggle
    kPalLaneEven = 1,      // even lane shade
    kPalRuler = 2,         // ruler; odd track-header rows
    kPalScrollTrack = 3,   // scrollbar track; even track-header rows
    kPalLine = 4,          // outlines, the toast's border
    kPalText = 5,          // text
    kPalDim = 6,           // tick colour: dim text, status words
    kPalAccent = 7,        // headings, key names, meter bar
    kPalLoop = 8,          // loop outline, waveform, face of a lit toggle
    kPalClip = 9,          // default clip and pattern colour
    kPalClipOutline = 10,  // clip outline
    kPalSelection = 11,    // selection
    kPalFineLine = 12,     // fine lines
    kPalLaneOdd = 13,      // odd lane shade
    kPalGhost = 14,        // ghost
    kPalAlarm = 15,        // "[SILENT AUDIO]", a clipping meter, failures
    kPaletteSize = 16,
};

// The 16 interface colours (ImGui packing: alpha, blue, green, red from the top
// byte), indexed by PaletteEntry.
const ImU32* palette();
inline constexpr int kTrackPaletteSize = 12;
// The 12 colours offered in the colour menus of samples, clips and tracks.
const ImU32* trackPalette();
// The name shown beside each colour of trackPalette() in the colour menus.
extern const char* const kTrackColorNames[kTrackPaletteSize];

// Adds the embedded 16 px pixel font (Unifont) to the atlas; ImGui's default
// font when it cannot be added.
ImFont* loadPixelFont(ImFontAtlas* atlas);
// Clears the font atlas and loads the pixel font.
void setupFonts(App& app);
// Same, from any font file image (the data must outlive the atlas).
ImFont* loadPixelFontFrom(ImFontAtlas* atlas, const unsigned char* data, std::size_t size);

}  // namespace qd
