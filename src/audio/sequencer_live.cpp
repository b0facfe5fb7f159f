// Notes played live through the sequencer: each block takes the keyboard's
// events that arrived during the block before and starts each at its offset
// in this one, so every note comes exactly one block after it was played
// (steady, whatever the callback's jitter). Held notes sound until their key
// (or the sustain pedal holding it) is let go.
#include <algorithm>
#include <cmath>

#include "audio/sequencer.h"

namespace qd {

TrackPlay* Sequencer::liveTrack() const {
    if (!current || current->plan.liveTrack < 0) return nullptr;
    return current->plays[size_t(current->plan.liveTrack)];
}

void Sequencer::takeInput(int frames) {
    eventCount = eventNext = 0;
    MidiEventQueue* q = input.load(std::memory_order_acquire);
    if (!q || frames <= 0) return;
    heardBack = long(frames) + outputLatency.load(std::memory_order_relaxed);
    const double now = midiInputClock();
    MidiInputEvent e;
    while (eventCount < kBlockEvents && q->pop(e)) {
        // Played `ago` seconds before this block was asked for: at that distance
        // before its end. Older events (a late block) start at its beginning.
        const double ago = std::max(0.0, now - e.time);
        const long back = long(std::floor(ago * rate));
        events[eventCount++] = {int(std::clamp(long(frames) - 1 - back, 0L, long(frames) - 1)), e};
    }
    // Arrival order is time order, but the clamp can tie: keep the order for equal offsets.
    std::stable_sort(events, events + eventCount,
                     [](const TimedEvent& a, const TimedEvent& b) { return a.offset < b.offset; });
}

void Sequencer::releaseLive(TrackPlay& tp, long at) {
    for (NoteVoice& v : tp.voices)
        if (v.liveKey >= 0) releaseLiveNote(v, at, rate);
}

// The note of `key` ends at frame `at`: its voices release and a capture hears the end.
void Sequencer::endLiveNote(int key, long at) {
    keyHeld[key] = false;
    if (TrackPlay* tp = liveTrack())
        for (NoteVoice& v : tp->voices)
            if (v.liveKey == key) releaseLiveNote(v, at, rate);
    if (playing && capture.load(std::memory_order_relaxed)) captured.push({at - heardBack, uint8_t(key), 0});
}

// Carries out this block's events with offsets in [o0, o1), output frame o0 being frame `at`.
void Sequencer::playLive(int o0, int o1, long at) {
    TrackPlay* tp = liveTrack();
    const bool recording = playing && capture.load(std::memory_order_relaxed);
    for (; eventNext < eventCount && events[eventNext].offset < o1; ++eventNext) {
        const TimedEvent& te = events[eventNext];
        const long k = at + (te.offset - o0);
        const int type = te.e.status & 0xF0, key = te.e.data1 & 0x7F, value = te.e.data2 & 0x7F;
        if (type == 0x90 && value > 0) {
            if (keyHeld[key]) endLiveNote(key, k);  // struck again while ringing
            keyDown[key] = keyHeld[key] = true;
            if (recording) captured.push({k - heardBack, uint8_t(key), uint8_t(value)});
            NoteVoice v;
            if (tp && startLiveNote(v, current->plan.tracks[size_t(current->plan.liveTrack)], key,
                                    float(value) / 127.0f, k, rate))
                addNoteVoice(*tp, v);
        } else if (type == 0x80 || type == 0x90) {
            if (!keyDown[key]) continue;
            keyDown[key] = false;
            if (!pedal) endLiveNote(key, k);
        } else if (type == 0xB0 && key == 64) {  // sustain pedal
            const bool down = value >= 64;
            if (pedal && !down)
                for (int n = 0; n < 128; ++n)
                    if (keyHeld[n] && !keyDown[n]) endLiveNote(n, k);
            pedal = down;
        } else if (type == 0xB0 && (key == 120 || key == 123)) {  // all sound off, all notes off
            for (int n = 0; n < 128; ++n)
                if (keyHeld[n]) endLiveNote(n, k);
            std::fill(std::begin(keyDown), std::end(keyDown), false);
        }
    }
}

// The clock the live notes count on jumped by `delta` frames: sounding live notes
// go on where they are.
void Sequencer::moveLive(long delta) {
    if (TrackPlay* tp = liveTrack())
        for (NoteVoice& v : tp->voices)
            if (v.order == SIZE_MAX) v.k0 += delta;  // live notes, held or releasing
}

}  // namespace qd
