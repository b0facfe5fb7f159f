// General MIDI programs and this program's instruments, both ways: the nearest
// built-in preset for a program of a .mid file, a SoundFont preset by bank and
// number, and the program a track is written with to a .mid file.
#pragma once
#include <string>
#include <vector>

#include "instruments/soundfont.h"
#include "model/project.h"

namespace qd {

inline constexpr int kGmDrumChannel = 9;  // channel 10 counted from 1

struct InstrumentChoice {
    std::string instrument;  // a built-in bank name ("Dazar", "Studio", ...) or a SoundFont's name
    int program = 0;         // program of the bank, or preset index of the SoundFont
};

// The built-in preset nearest to General MIDI program `gm` (0..127); the drum
// channel always gets the Studio Drum Kit.
InstrumentChoice builtInForGm(int gm, bool drums);

// The preset index of `bank` with that bank number (128 for drum kits) and
// program, -1 when it has none.
int soundFontPreset(const SoundFont& bank, int bankNumber, int program);

// What a track is written to a .mid file as: its General MIDI program and
// whether it belongs on the drum channel. SoundFont tracks use their preset's
// number (and bank 128 as drums); `banks` are the loaded SoundFonts.
struct GmProgram {
    int program = 0;
    bool drums = false;
};
GmProgram gmProgramOf(const Track& t, const std::vector<const SoundFont*>& banks);

}  // namespace qd
