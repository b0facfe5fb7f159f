#include "audio/midi_input.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>

namespace qd {

double midiInputClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MidiEventQueue::push(const MidiInputEvent& e) {
    const size_t t = tail.load(std::memory_order_relaxed);
    if (t - head.load(std::memory_order_acquire) >= kCapacity) {
        drops.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots[t & (kCapacity - 1)] = e;
    tail.store(t + 1, std::memory_order_release);
    return true;
}

bool MidiEventQueue::pop(MidiInputEvent& e) {
    const size_t h = head.load(std::memory_order_relaxed);
    if (h == tail.load(std::memory_order_acquire)) return false;
    e = slots[h & (kCapacity - 1)];
    head.store(h + 1, std::memory_order_release);
    return true;
}

namespace {

const char* const kAlsaPrefix = "ALSA: ";
const char* const kJackPrefix = "JACK: ";

void quiet(const char*) {}

// Without these checks the libraries would print to the standard error stream
// when there is no sequencer device or no JACK server.
bool alsaSequencerPresent() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

bool jackServerRunning() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status;
    jack_client_t* c = jack_client_open("vandrel-probe", JackNoStartServer, &status);
    if (!c) return false;
    jack_client_close(c);
    return true;
}

void keepError(RtMidiError::Type, const std::string& text, void* user) { *static_cast<std::string*>(user) = text; }

// Note-on, note-off and control change, stamped on arrival.
void onMessage(double, std::vector<unsigned char>* message, void* user) {
    if (!message || message->size() < 3) return;
    const uint8_t status = (*message)[0], kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90 && kind != 0xB0) return;
    static_cast<MidiEventQueue*>(user)->push({midiInputClock(), status, uint8_t((*message)[1] & 0x7F),
                                              uint8_t((*message)[2] & 0x7F)});
}

}  // namespace

struct MidiInput::Device {
    std::unique_ptr<RtMidiIn> in;
    std::string error;  // the driver's last complaint after opening
};

std::vector<std::string> listMidiInputPorts() {
    std::vector<std::string> out;
    const std::pair<RtMidi::Api, const char*> apis[] = {{RtMidi::LINUX_ALSA, kAlsaPrefix}, {RtMidi::UNIX_JACK, kJackPrefix}};
    for (const auto& [api, prefix] : apis) {
        if (api == RtMidi::LINUX_ALSA ? !alsaSequencerPresent() : !jackServerRunning()) continue;
        try {
            RtMidiIn in(api, "Vandrel");
            std::string ignored;
            in.setErrorCallback(keepError, &ignored);
            const unsigned n = in.getPortCount();
            for (unsigned i = 0; i < n; ++i) {
                const std::string name = in.getPortName(i);
                if (!name.empty()) out.push_back(prefix + name);
            }
        } catch (const RtMidiError&) {
        }
    }
    return out;
}

MidiInput::MidiInput() = default;
MidiInput::~MidiInput() { close(); }

void MidiInput::close() {
    if (device && device->in) {
        try {
            device->in->closePort();
        } catch (const RtMidiError&) {
        }
    }
    device.reset();
    port.clear();
}

bool MidiInput::open(const std::string& listed, std::string& msg) {
    close();
    const bool alsa = listed.rfind(kAlsaPrefix, 0) == 0, jack = listed.rfind(kJackPrefix, 0) == 0;
    if (!alsa && !jack) {
        msg = "MIDI input: \"" + listed + "\" is not an ALSA or JACK port";
        return false;
    }
    if (alsa ? !alsaSequencerPresent() : !jackServerRunning()) {
        msg = alsa ? "MIDI input: no ALSA sequencer (/dev/snd/seq)" : "MIDI input: no JACK server is running";
        return false;
    }
    const std::string name = listed.substr(6);
    auto d = std::make_unique<Device>();
    try {
        d->in = std::make_unique<RtMidiIn>(alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK, "Vandrel");
        d->in->setErrorCallback(keepError, &d->error);
        const unsigned n = d->in->getPortCount();
        unsigned index = n;
        for (unsigned i = 0; i < n && index == n; ++i)
            if (d->in->getPortName(i) == name) index = i;
        if (index == n) {
            msg = "MIDI input: no port named \"" + name + "\"";
            return false;
        }
        d->in->ignoreTypes(true, true, true);
        d->in->setCallback(onMessage, &queue);
        d->in->openPort(index, "MIDI In");
    } catch (const RtMidiError& e) {
        msg = "MIDI input: " + e.getMessage();
        return false;
    }
    if (!d->error.empty()) {
        msg = "MIDI input: " + d->error;
        return false;
    }
    device = std::move(d);
    port = listed;
    msg = "MIDI input: " + listed;
    return true;
}

}  // namespace qd
