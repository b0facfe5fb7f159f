// Options > MIDI Input: the ports offered, the one chosen (remembered in the
// settings file and opened again at start-up).
#pragma once
#include <string>
#include <vector>

namespace qd {

struct App;

// What the MIDI Input menu shows and what was chosen.
struct MidiInputChoice {
    std::string remembered;          // the chosen port's listed name, empty for none
    std::vector<std::string> ports;  // as listed when the menu last opened
    bool listed = false;             // `ports` is current for the open menu
};

// Lists the ports again (each time the menu opens).
void refreshMidiInputPorts(App& app);
// Opens `port` (empty: closes the open one), remembers it in the settings file
// and says so in the toast. A port that cannot be opened now is remembered all
// the same, so that it opens at a later start once it is there.
bool chooseMidiInput(App& app, const std::string& port);
// At start-up: opens the remembered port, if any; a failure is only a toast.
void openRememberedMidiInput(App& app);

}  // namespace qd
