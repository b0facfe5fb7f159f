// Real-time mixer: the output device, the playing voices (sample sections and
// MIDI notes), one effect bus per track, metering, and the offline renderer.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/fx.h"
#include "audio/mixdown_options.h"
#include "audio/sequencer.h"
#include "audio/output_stamp.h"
#include "audio/xrun_watch.h"
#include "instruments/sf_voice.h"
#include "instruments/soundfont.h"
#include "instruments/soundfont_banks.h"
#include "instruments/synth.h"
#include "model/project.h"

namespace qd {

inline constexpr int kEngineRate = 44100;
inline constexpr int kDefaultBufferFrames = 256;
inline constexpr int kBufferFrameChoices[] = {64, 128, 256, 512, 1024, 2048};
inline constexpr int kMaxMidiVoices = 48;
// Playing sample sections at once. Both voice lists keep this fixed capacity
// (reserved when the engine is made): a start that finds its list full drops
// the oldest voice (the first) before adding the new one, so no start ever
// allocates while the engine lock is held.
inline constexpr int kMaxClipVoices = 256;
inline constexpr int kMaxBusesPerFrame = 64;
// Frames the mixer renders at a time, track by track (see mixer.cpp).
inline constexpr int kMixChunk = 256;
inline constexpr int kScopeSize = 2048;

// One playing sample section.
struct PlayVoice {
    const float* data = nullptr;
    uint32_t frames = 0;
    uint32_t end = 0;  // exclusive end in samples; 0 = frames
    double start = 0;
    double pos = 0;
    double step = 1.0;
    bool reversed = false;
    float gain = 1.0f;
    float fadeIn = 0;
    float fadeOut = 0;
    int fadeCurve = 0;
    double sectionLen = 0;
    double timeOffset = 0;
    double elapsed = 0;
    int trackId = -1;
    // Mixer lookup shortcuts, refreshed every block: the slot the track took in
    // the last chunk or frame, and the track's gain and bus (fixed while the
    // block holds the lock).
    int busHint = 0;
    float blockGain = 1.0f;
    FxBus* blockBus = nullptr;

    uint32_t limit() const { return (end != 0 && end <= frames) ? end : frames; }
};

// MidiVoice::kind: what renders the note.
enum VoiceKind : int {
    kVoiceSynth = 0,      // built-in synthesizer
    kVoiceSoundFont = 1,  // SoundFont sample
};

// One playing note, built-in synthesizer or SoundFont.
struct MidiVoice {
    int trackId = -1;
    int kind = kVoiceSynth;  // VoiceKind
    int key = 60;
    float gain = 1.0f;
    double time = 0;
    double duration = 0.25;
    SynthState synth;
    SfVoice sf;
    bool done = false;
    int busHint = 0;
    float blockGain = 1.0f;
    FxBus* blockBus = nullptr;
};

// Fade curve: 1 sine, 2 smooth step, anything else linear.
float fadeCurveValue(int curve, float x);

// Where an offline render's mix goes: begin once with the length, then the mix
// in consecutive blocks, its left and right channels side by side. A false return stops the render; the sink keeps its own message.
// write may be called from any of the render's worker threads, one block at a time.
struct MixSink {
    virtual ~MixSink() = default;
    virtual bool begin(size_t totalFrames, int sampleRate) = 0;
    virtual bool write(const float* left, const float* right, size_t frames) = 0;
};

// A sink that keeps the whole mix in memory (tests, previews, bounces).
struct MixBuffer : MixSink {
    std::vector<float> samples;  // the left channel
    std::vector<float> right;
    int sampleRate = 0;
    bool begin(size_t totalFrames, int sampleRate) override;
    bool write(const float* left, const float* right, size_t frames) override;
};

// Frames per render block (about 0.75 s at 44.1 kHz).
inline constexpr size_t kRenderBlockFrames = 32768;

// Time spent in each stage of a render, for the benchmark (seconds; the track
// stages are summed over the worker threads).
struct RenderTimes {
    double clips = 0, notes = 0, effects = 0, encode = 0;
};

// How a render reports and is steered. Progress and cancel may be null.
struct RenderControl {
    std::atomic<float>* progress = nullptr;
    std::atomic<bool>* cancel = nullptr;
    int threads = 0;         // worker threads for the tracks; 0 = one per core
    size_t blockFrames = 0;  // 0 = kRenderBlockFrames
    RenderTimes* times = nullptr;
};

struct AudioEngine {
    // The output's peak per channel since the GUI last took it (exchange with 0).
    std::atomic<float> peak{0.0f};
    std::atomic<float> peakRight{0.0f};
    uint32_t device = 0;  // SDL audio device id, 0 = none
    bool deviceStarted = false;
    bool silent = true;
    // Guards the voices, buses, track gains and SoundFont. Whatever a command
    // hands over (copied maps, new buses, lengthened effect memories) is built
    // before the lock is taken and swapped in under it; what it replaces is
    // freed after the lock is let go. Nothing allocates while it is held.
    std::mutex mutex;
    // Serialises the commands (never taken by the audio thread). Only commands
    // add or remove buses or change their settings, so a command may read those
    // without `mutex` while it prepares its change.
    std::mutex commandMutex;
    // Test seam: called with true right after a section takes `mutex` and with
    // false just before it lets go (on the thread that holds it).
    void (*lockHook)(bool held) = nullptr;
    std::vector<PlayVoice> voices;
    std::vector<MidiVoice> midiVoices;
    std::atomic<const SoundFont*> sf2{nullptr};
    std::string sf2Name;
    // Every bank loaded, oldest first (see trackSoundFont): a list is never changed
    // once handed over, and every list stays until the engine ends, so the export
    // worker and the commands may keep reading the one they loaded.
    std::atomic<const std::vector<const SoundFont*>*> sf2Banks{nullptr};
    std::vector<std::unique_ptr<const std::vector<const SoundFont*>>> sf2BankLists;
    std::map<int, FxBus> buses;
    std::map<int, float> trackGains;
    std::atomic<float> masterGain{0.9f};
    std::atomic<float> scope[kScopeSize] = {};  // the last output values, left channel
    std::atomic<float> scopeRight[kScopeSize] = {};
    std::atomic<uint64_t> scopeWrite{0};
    // The mixer's track buffers (kMaxBusesPerFrame chunks) and the master sum,
    // allocated with the engine so that mixing never allocates.
    std::vector<float> mixScratch;
    // The arrangement's playback (the audio thread owns its clock), and its mix of
    // the current block (left, right).
    Sequencer seq;
    std::vector<float> songScratch, songScratchR;
    std::vector<float> pumpScratch;
    bool sdlAudioUp = false;
    int bufferFrames = 0;  // the device's buffer, as opened
    // Callbacks that came later than the device's buffer could bridge (the sound
    // had a gap), counted by the callback itself.
    std::atomic<uint32_t> underruns{0};
    XrunWatch xrunWatch;  // the callback's own
    OutputStamp heard;    // the song frame each block ended at, and when it was asked for
    std::string pulseRuntime;  // our private PulseAudio runtime folder, removed at shutdown

    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // ---- device ----
    // Opens the output device by name (empty: the system's default) with a
    // buffer of `bufferFrames` frames (a power of two, 64..2048).
    bool init(const std::string& deviceName = "", int bufferFrames = kDefaultBufferFrames);
    // Closes the device and opens it again with these settings.
    bool reopen(const std::string& deviceName, int bufferFrames);
    // The output devices SDL lists for the current driver (starts SDL's audio if need be).
    std::vector<std::string> outputDevices();
    // The driver in use ("pulseaudio", "alsa", "jack", "disk"...), or "" without a device.
    std::string driverName() const;
    void shutdown();
    // The device's callback: mixes into the device's buffer (2 channels of float).
    static void dataCallback(void* engine, uint8_t* stream, int len);
    // Test seam: behave as if a device were running (voices are accepted) without opening one.
    void runWithoutDevice() {
        deviceStarted = true;
        silent = false;
    }

    // ---- voices ----
    void startClipSection(const Sample& sample, double from, double to, double rate, float gain, float fadeIn,
                          float fadeOut, double sectionLen, double timeOffset, int trackId, bool reversed,
                          int fadeCurve);
    void startOneShot(const Sample& sample, double rate, float gain);
    void playSynthNote(int trackId, const char* bank, int program, int key, float velocity, float duration,
                       float offset, const SynthParams& params);
    void playSf2Note(int trackId, const SoundFont& bank, int program, int key, float velocity, float duration,
                     float offset);
    // Silences everything and waits until the audio side reads no sample or bank
    // data: call before such data is freed or replaced.
    void stopAll();
    // Silences the previews (sample and note auditions), not the song.
    void stopPreviews();
    // Without a device: renders `frames` frames and drops them, so that the song's
    // clock runs on (the GUI stands in for the audio thread).
    void pump(long frames);

    // ---- per-track state ----
    void setTrackGains(const std::map<int, float>& gains);
    float liveTrackGain(int trackId) const;  // caller holds the lock
    void setTrackSynthParams(const std::map<int, SynthParams>& params);
    void setTrackFxs(const std::map<int, TrackFX>& fxs);
    void setSf2(const SoundFont* bank, const char* name);
    // The banks tracks choose from by name (commands only).
    void setSoundFonts(const std::vector<const SoundFont*>& banks);
    // The banks tracks choose from now (every one loaded and the current one).
    SoundFontSet soundFontSet() const;
    // The bank a track of `project` plays; null when none.
    const SoundFont* soundFontFor(const Project& project, const Track& track) const;

    // ---- mixing and metering ----
    // Mixes `frames` stereo frames (interleaved) into `out`.
    void mix(float* out, uint32_t frames);
    // The same mix computed one frame at a time through the frame's bus table:
    // what `mix` does where more tracks sound than the table holds, and the
    // straightforward form its results are checked against.
    void mixFrameByFrame(float* out, uint32_t frames);
    // The last n output values of the left channel (right: of the right one), oldest first.
    void copyScope(float* out, int n, bool right = false) const;

    // ---- offline render (runs on the export worker; reads only `sf2`) ----
    using RenderTimes = qd::RenderTimes;
    // Renders the project's mix over options' range at options' rate (sampleRate,
    // startSec, endSec) into `sink`. False with "Nothing to render (no clips or
    // notes)" or "Cancelled" in msg, or when the sink refuses a block.
    bool renderMix(const Project& project, const MixdownOptions& options, MixSink& sink,
                   const RenderControl& control, char* msg, size_t msgSize) const;
    // (export/mixdown_file.h: renderMixdown writes renderMix's blocks into a file.)

    using BusNode = std::map<int, FxBus>::node_type;
    // Caller holds commandMutex but not the lock: a new bus for a track that has
    // none yet (default settings, memories sized), else an empty node.
    BusNode newBusNode(int trackId);
    // Caller holds the lock: inserts the prepared bus (if any) and ensures the track's bus.
    void adoptBus(int trackId, BusNode& node);
    // Caller holds the lock: appends a note, dropping the oldest when the list is full.
    void pushMidiVoice(MidiVoice&& v);

    // mix's parts (caller holds the lock); a chunk is at most kMixChunk frames
    // and leaves its master sum in `direct`.
    void mixSong(float* out, uint32_t frames, bool frameByFrame);
    void mixBlock(float* out, uint32_t frames, bool frameByFrame, const float* song, const float* songR);
    bool mixChunkByTrack(float* direct, int frames);
    void mixChunkFrameByFrame(float* direct, int frames);

    // Takes `mutex` for a scope if it is free (held tells), and tells `lockHook`.
    struct TryLock {
        AudioEngine& e;
        bool held;
        explicit TryLock(AudioEngine& engine) : e(engine), held(engine.mutex.try_lock()) {
            if (held && e.lockHook) e.lockHook(true);
        }
        ~TryLock() {
            if (!held) return;
            if (e.lockHook) e.lockHook(false);
            e.mutex.unlock();
        }
        TryLock(const TryLock&) = delete;
        TryLock& operator=(const TryLock&) = delete;
    };
    // Holds `mutex` for a scope and tells `lockHook`.
    struct Lock {
        AudioEngine& e;
        explicit Lock(AudioEngine& engine) : e(engine) {
            e.mutex.lock();
            if (e.lockHook) e.lockHook(true);
        }
        ~Lock() {
            if (e.lockHook) e.lockHook(false);
            e.mutex.unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };
};

}  // namespace qd
