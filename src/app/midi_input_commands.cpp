// Choosing the MIDI input port.
#include "app/midi_input_commands.h"

#include "app/app.h"

namespace qd {

void refreshMidiInputPorts(App& app) {
    app.midiChoice.ports = listMidiInputPorts();
    app.midiChoice.listed = true;
}

bool chooseMidiInput(App& app, const std::string& port) {
    app.midiChoice.remembered = port;
    bool ok = true;
    if (port.empty()) {
        app.midiInput.close();
        app.toast("MIDI input: none");
    } else {
        std::string msg;
        ok = app.midiInput.open(port, msg);
        app.toast(msg, 3.0f);
    }
    app.saveConfig();
    return ok;
}

void openRememberedMidiInput(App& app) {
    if (app.midiChoice.remembered.empty() || app.midiInput.port == app.midiChoice.remembered) return;
    std::string msg;
    app.midiInput.open(app.midiChoice.remembered, msg);
    app.toast(msg, 3.0f);
}

}  // namespace qd
