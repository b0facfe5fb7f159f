// File > Import MIDI and File > Export MIDI (also a dropped .mid and "--import").
#pragma once
#include <string>

namespace qd {

struct App;

// Reads a .mid file and adds its tracks to the project as one undo step
// ("Import MIDI"); the first new track is selected. The toast says what came in
// and what the project's tempo became, or why nothing did.
bool importMidiPath(App& app, const std::string& path);

// Writes every MIDI track's instances to a format-1 .mid file (".mid" added when
// the name has no .mid or .midi ending), with the outcome in the toast.
bool exportMidiPath(App& app, const std::string& path);

// ".mid" and ".midi", in any case.
bool isMidiFilePath(const std::string& path);

}  // namespace qd
