// Small widgets every panel draws the same way: palette text, form tables of
// label/value rows, toggles and full-width buttons.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <string>

#include "ui/common/theme.h"

namespace qd {

// A palette entry as ImGui's float colour (for TextColored, PushStyleColor).
ImVec4 paletteColor(int entry);
// A palette entry with its alpha replaced by `alpha` (0..255).
ImU32 paletteAlpha(int entry, int alpha);

// Text in the accent, dim (tick) or alarm colour; printf-style.
void accentText(const char* fmt, ...) IM_FMTARGS(1);
void dimText(const char* fmt, ...) IM_FMTARGS(1);
void alarmText(const char* fmt, ...) IM_FMTARGS(1);
// A section heading of a panel or a dialog form: the text in the accent colour.
void sectionHeader(const char* text);

// A two-column table of rows: a fixed label column and a stretching value column
// (row background, inner and outer vertical borders). Ends with ImGui::EndTable.
bool beginFormTable(const char* id, float labelWidth = 130.0f);
// Starts the next row of a form table: the label, vertically aligned with the
// widgets, then the value cell with the next item filling its width.
void rowLabel(const char* label);

// Text button lit (palette loop face, background-coloured text) while on.
bool barToggle(const char* label, bool on);
// Text button showing onLabel with a lit face while on, offLabel otherwise.
bool dimToggle(bool on, const char* onLabel, const char* offLabel);
// A button as wide as the space left on the line.
bool wideButton(const char* label);

// BeginPopup with room around the items (panels that draw edge to edge push a
// zero window padding, which a popup would otherwise inherit).
bool beginPaddedPopup(const char* id);

// The twelve track palette colours as menu items, each a swatch and its name,
// then "None"; the item of `current` is ticked. True with the choice in `picked`.
bool colorMenuItems(uint32_t current, uint32_t& picked);

// A slider whose value is shown in front of it, at a fixed width, rather than
// under its grab: the readout, then the slider (the last item, for
// IsItemActive and friends) `width` wide (< 0: up to the right edge, less -width).
// The format still sets the slider's rounding.
bool readoutSliderFloat(const char* id, float* v, float lo, float hi, const char* format, float width);
bool readoutSliderInt(const char* id, int* v, int lo, int hi, const char* format, float width);

// "1 note", "2 notes": n with the singular or the plural word.
std::string counted(long n, const char* singular, const char* plural);

// `text` as it fits in `width` pixels at `size` in the current font: whole, or
// shortened at a character boundary (never inside a UTF-8 sequence) and ended
// with "..." so that the whole result fits.
std::string fitText(const char* text, float size, float width);

}  // namespace qd
