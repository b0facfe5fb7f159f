// MIDI input from a keyboard or another program, through RtMidi (the ALSA
// sequencer and JACK): the ports there are, the one open port, and the
// lock-free queue its note and controller events go to with their arrival
// times, for the audio side to take in its own time.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qd {

struct MidiInputEvent {
    double time = 0;     // midiInputClock() when the event arrived
    uint8_t status = 0;  // 0x8n note-off, 0x9n note-on, 0xBn controller; n is the channel
    uint8_t data1 = 0;   // key or controller number
    uint8_t data2 = 0;   // velocity or controller value
};

// Seconds on the steady clock: the time base of MidiInputEvent::time.
double midiInputClock();

// A ring for one producer thread (the MIDI driver's) and one consumer thread
// (the audio side's): push and pop never allocate, lock or wait. A push into a
// full queue drops that event and counts it.
struct MidiEventQueue {
    static constexpr size_t kCapacity = 1024;  // a power of two

    bool push(const MidiInputEvent& e);  // producer only
    bool pop(MidiInputEvent& e);         // consumer only
    uint64_t dropped() const { return drops.load(std::memory_order_relaxed); }

    std::array<MidiInputEvent, kCapacity> slots{};
    std::atomic<size_t> head{0};  // next slot to read (consumer)
    std::atomic<size_t> tail{0};  // next slot to write (producer)
    std::atomic<uint64_t> drops{0};
};

// Every MIDI input port the ALSA sequencer and a running JACK server offer, as
// "ALSA: <name>" and "JACK: <name>"; a system that is not there is skipped
// quietly (nothing on the standard streams).
std::vector<std::string> listMidiInputPorts();

// The one open input port. Its events (note-on, note-off, control change; other
// messages are ignored) go to `queue` from the driver's thread. Not movable: the
// driver holds the queue's address.
struct MidiInput {
    MidiEventQueue queue;
    std::string port;  // the listed name of the open port, empty when none

    MidiInput();
    ~MidiInput();
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Opens the port listed as `listed` (closing any open one first); on failure
    // `msg` says why and no port is open.
    bool open(const std::string& listed, std::string& msg);
    void close();

    struct Device;
    std::unique_ptr<Device> device;
};

}  // namespace qd
