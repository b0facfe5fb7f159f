// The live sequencer: the audio thread owns the musical clock (in frames) and
// plays the current plan block by block with the offline render's code. The
// GUI thread hands over new plans (built outside any lock, swapped in through
// an atomic pointer, the old ones handed back to be freed) and sends transport
// commands through a lock-free queue; the callback never waits and never
// allocates.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/block_render.h"
#include "audio/midi_input.h"
#include "audio/play_plan.h"
#include "audio/spsc_ring.h"

namespace qd {

// Frames the sequencer renders at a time (a longer request is rendered in turns).
inline constexpr int kSeqChunk = 4096;

// A plan with what the audio thread needs to take it over: each track's state
// object and, where the plan asks for more than that state holds, what to
// grow it with (swapped in without allocating).
struct LivePlan {
    PlayPlan plan;
    std::vector<TrackPlay*> plays;           // by plan track
    std::vector<FxBusGrowth> growth;         // by plan track
    std::vector<FxBusGrowth> growthR;        // by plan track: the right channel's bus of a stereo track
    std::vector<TrackFX> fxR;                // by plan track: a stereo track's settings for that bus
    std::vector<std::vector<ClipRun>> runs;  // by plan track: a larger reader list, or empty
    std::vector<std::vector<NoteVoice>> voices;  // by plan track: a larger voice list, or empty
};

struct SeqCommand {
    enum Kind : int { Play, Stop, Seek, Release } kind = Stop;
    long frame = 0;
    uint64_t serial = 0;
};

// A note-on or note-off played live while the song played, at its song frame
// (a note held by the sustain pedal ends when the pedal is let go).
struct LiveNoteEvent {
    long frame = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;  // 1..127 for a note-on, 0 for its end
};

struct Sequencer {
    int rate = 44100;

    // ---- GUI thread ----
    // Builds and hands over the plan of `project`. Frees the plans the audio thread has let go.
    void publish(const Project& project, const SoundFontSet& banks, const PlanOptions& options = {});
    void play(long fromFrame);
    void stop();
    void seek(long frame);
    // Drops the plan and every sounding note and waits until the audio thread has
    // (at once when no thread plays it); afterwards no sample or bank data is read
    // until the next publish.
    void release();
    // Frees what the audio thread has handed back.
    void collect();
    // True when the audio thread has carried out every command sent.
    bool settled() const { return doneSerial.load(std::memory_order_acquire) == sentSerial; }
    long clock() const { return clockFrame.load(std::memory_order_acquire); }
    bool isPlaying() const { return playingNow.load(std::memory_order_acquire); }
    // Whether an audio callback thread runs the sequencer (else the GUI renders it, see pump).
    std::atomic<bool> threaded{false};
    // Notes played live (a MIDI keyboard) arrive here; each block takes those that
    // arrived during the block before and starts them at their offset in it, one
    // block after they were played. They sound through the plan's live track.
    std::atomic<MidiEventQueue*> input{nullptr};
    // While set and the song plays, live notes are handed back in `captured`, at
    // the song frame the player heard when playing them: one block and the
    // output latency before they sound.
    std::atomic<bool> capture{false};
    std::atomic<long> outputLatency{0};  // frames between a block's render and its being heard
    SpscRing<LiveNoteEvent, 4096> captured;

    // ---- audio thread (or the GUI thread when none runs) ----
    // Renders `frames` frames of the song mix into out, its right channel into
    // outRight (both cleared first; without outRight only the left is kept).
    void render(float* out, int frames, float* outRight = nullptr);

    Sequencer();
    ~Sequencer();
    Sequencer(const Sequencer&) = delete;
    Sequencer& operator=(const Sequencer&) = delete;

    // GUI side state.
    struct Shadow {
        std::unique_ptr<TrackPlay> play;
        size_t lines[kFxLineCount] = {};
        size_t linesR[kFxLineCount] = {};  // the right channel's bus, sized once the track is stereo
        size_t runCap = 0, voiceCap = 0;
    };
    std::map<int, Shadow> shadows;  // by track id
    uint64_t sentSerial = 0;
    uint64_t releases = 0;  // release calls so far: a plan must be published again after one
    SpscRing<SeqCommand, 64> commands;
    std::atomic<LivePlan*> pending{nullptr};
    SpscRing<LivePlan*, 64> retired;

    // Audio side state.
    LivePlan* current = nullptr;
    bool playing = false;
    long frame = 0;
    long tailLeft = 0;  // frames the effect tails still ring after a stop
    std::vector<float> trackBuf, trackBufR, spareR;
    std::atomic<long> clockFrame{0};
    std::atomic<bool> playingNow{false};
    std::atomic<uint64_t> doneSerial{0};
    // Live notes: this block's events with their offsets, the pedal, the keys held.
    struct TimedEvent {
        int offset = 0;
        MidiInputEvent e;
    };
    static constexpr int kBlockEvents = 256;
    TimedEvent events[kBlockEvents];
    int eventCount = 0, eventNext = 0;
    long heardBack = 0;  // this block's length and the output latency
    bool pedal = false;
    bool keyDown[128] = {}, keyHeld[128] = {};  // down: the key is; held: it or the pedal holds its note
    long idle = 0;      // the clock while stopped: live notes and effect tails need one too
    long liveTail = 0;  // frames the live track's effects still ring after its last note

    void send(SeqCommand::Kind kind, long frame);
    void apply(const SeqCommand& c);
    void adopt(LivePlan* next);
    void seekAll(long at, bool join);
    void renderTrack(size_t i, long b0, long b1, float* out, float* outR);
    void renderSpan(long b0, long b1, float* out, float* outR);
    // Live notes (sequencer_live.cpp).
    void takeInput(int frames);
    void playLive(int o0, int o1, long at);
    void endLiveNote(int key, long at);
    void moveLive(long delta);
    void releaseLive(TrackPlay& tp, long at);
    TrackPlay* liveTrack() const;
};

}  // namespace qd
