// Standard MIDI Files into and out of the project: the pure document side of
// File > Import MIDI and File > Export MIDI.
#pragma once
#include <string>
#include <vector>

#include "doc/document.h"
#include "model/midi_file.h"

namespace qd {

inline constexpr int kMidiExportDivision = 960;  // ticks per quarter note of exported files

// Adds the notes of `file` to `p`: every channel of every track that has notes
// (in a format-1 file usually one channel per track, in a format-0 file the
// channels of its one track) becomes a MIDI track holding one pattern with one
// instance, placed at the bar where its first note falls. Notes are placed in
// seconds under the file's whole tempo map; the project takes the file's first
// tempo (20..360 BPM) and first time signature, which the message says, with how
// many later tempo changes there were. A channel's program (its last program
// change up to its first note) chooses the preset: that preset of `bank` when one
// is loaded and has it (bank 128 on the drum channel), else the nearest built-in
// one; the drum channel gets a drum kit. Velocities are kept; notes that start and
// end on one tick last a sixteenth. `name` (the file's name) names tracks without
// a name of their own. Fails, changing nothing, when the file has no notes.
DocResult importMidi(Project& p, const MidiFile& file, const SoundFont* bank, const std::string& name);

// The project's MIDI tracks as a format-1 file at the project's tempo and time
// signature, kMidiExportDivision ticks per quarter: a first track with the tempo
// map, then one track per MIDI track of the project (named after it, muted or not)
// holding every note its pattern instances play, at its sounding pitch, on its
// own channel (drum kits on channel 10), after a program change that names its
// instrument. `banks` are the loaded SoundFonts, for the SoundFont tracks' programs.
MidiFile projectToMidi(const Project& p, const std::vector<const SoundFont*>& banks);

// Writes projectToMidi to `path` through a temporary file beside it.
DocResult exportMidi(const Document& d, const std::string& path);

}  // namespace qd
