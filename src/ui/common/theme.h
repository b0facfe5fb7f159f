// The program's look: ImGui style and colours, the interface and track
// palettes, and the pixel font.
#pragma once
#include <imgui.h>

#include <cstddef>

namespace qd {

// Writes the style values and colours into the current ImGui style.
void applyTheme();

// 16 interface colours (ImGui packing: alpha, blue, green, red from the top byte).
// 0 background, 1 even lane, 2 ruler / odd header row, 3 scrollbar track / even
// header row, 4 line, 5 text, 6 tick (dim text), 7 accent, 8 loop / waveform /
// lit toggle face, 9 default clip, 10 clip outline, 11 selection, 12 fine line,
// 13 odd lane, 14 ghost, 15 alarm.
const ImU32* palette();
// The 12 colours offered in the colour menus of samples, clips and tracks.
const ImU32* trackPalette();

// Adds the embedded 16 px pixel font (Unifont) to the atlas; ImGui's default
// font when it cannot be added.
ImFont* loadPixelFont(ImFontAtlas* atlas);
// Same, from any font file image (the data must outlive the atlas).
ImFont* loadPixelFontFrom(ImFontAtlas* atlas, const unsigned char* data, std::size_t size);

}  // namespace qd
