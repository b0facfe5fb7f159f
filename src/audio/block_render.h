// The block renderer: renders output frames [b0, b1) of one planned track into
// a buffer (its clips, its sounding notes, then its effect chain), starting each
// clip and note at its exact frame. The live sequencer and the offline render
// both run it, block after block; the state it carries between blocks is here.
// Nothing in it allocates once the vectors have their capacity.
#pragma once
#include <cstddef>
#include <vector>

#include "audio/band_limited.h"
#include "audio/fx.h"
#include "audio/play_plan.h"
#include "instruments/sf_voice.h"
#include "instruments/synth.h"

namespace qd {

// One clip being read, resumable at any output frame.
struct ClipRun {
    const PlanClip* clip = nullptr;
    long M = 0;         // output frames of the clip
    long base = 0;      // output frame of the clip's frame 0
    long firstIdx = 0;  // a reversed clip ends before this source index
    double step = 0, pos = 0;
    float gain = 1.0f;
    // At the recorded speed the reader steps whole samples and copies them;
    // played faster or slower it reads band-limited (band_limited.h).
    bool exact = true;
    long plainFrom = 0, plainTo = 0;  // clip frames outside both fades (gain exactly 1)
    long i = 0;                       // next clip frame
    bool done = false;
};

// The clip's reader positioned at output frame `at` (its first frame when it starts later).
ClipRun startClipRun(const PlanClip& c, float trackGain, long at, int sr);
// Adds the clip's output frames in [b0, b1) into buf (buf[0] is frame b0); with
// `right`, a stereo clip adds its right channel there (its left going to buf).
void runClip(ClipRun& r, int sr, long b0, long b1, float* buf, float* right = nullptr);

// One sounding note: a built-in synthesizer note or a SoundFont voice (every
// matching region of the preset as a layer, shaped by the bank: sf_voice.h),
// rendered a block at a time, the same values as rendering the whole note at once.
struct NoteVoice {
    size_t order = 0;
    long k0 = 0;     // output frame of the note's first value
    long n = 0;      // values the note makes (a SoundFont note: frames to its note-off, then its release)
    long i = 0;      // next value
    float gain = 0;  // built-in: 0.6 * velocity (track gain included); SoundFont: the note's level times the track gain
    bool builtIn = true;
    // Played live (order SIZE_MAX): the key that holds it, -1 once released (and for planned notes).
    int liveKey = -1;
    // Built-in synthesizer.
    SynthState synth;
    SynthParams base;
    const std::vector<AutomationLane>* lanes = nullptr;
    double laneTime = 0;
    // The track's song lanes when some drive its knobs or SoundFont gain (the
    // plan's; pointed at the new plan's when one is taken over), else null.
    const std::vector<PlanLane>* songLanes = nullptr;
    // SoundFont: fixed storage for its layers, nothing allocated.
    SfVoice sf;
    int exclusive = 0;  // exclusive class (0: none)
    long cutAt = -1;    // output frame where a newer note of its class cuts it; -1: none
};

// Starts a planned note at frame `at` (>= its own start: a note joined late starts
// from its beginning there). False when it would make no sound.
bool startNoteVoice(NoteVoice& v, const PlanTrack& t, const PlanNote& s, long at, int sr);
// Adds the note's values for frames [b0, b1) into buf; false once it has ended.
bool runNoteVoice(NoteVoice& v, int sr, long b0, long b1, float* buf);

// Starts a note played live on `key` (velocity 0..1) at frame k0; it sounds
// until releaseLiveNote. Allocation-free. False when it would make no sound.
bool startLiveNote(NoteVoice& v, const PlanTrack& t, int key, float velocity, long k0, int sr);
// Lets a live note go at frame `at` (not before what it has already played): its release runs from there.
void releaseLiveNote(NoteVoice& v, long at, int sr);

// What one track carries from block to block: its effect memories, sounding
// notes and clip readers, and the next note to start.
struct TrackPlay {
    int trackId = 0;
    FxBus bus;   // the effects of a mono track, the left channel's of a stereo one
    FxBus busR;  // the right channel's memories of a stereo track (its settings always bus's)
    std::vector<NoteVoice> voices;  // by order
    bool fixedVoices = false;       // live: the capacity is fixed and a full list drops its oldest note
    std::vector<ClipRun> runs;      // one per planned clip
    size_t nextNote = 0;
};

// Adds a started note to the track's sounding notes, in order (a live list that
// is full drops its oldest note first).
void addNoteVoice(TrackPlay& p, const NoteVoice& v);

// Positions the track's clip readers and note cursor at frame `at`; notes that
// started before it and still sound start again there when `join` is set.
// Allocation-free while the track's vectors hold enough (runs: the plan's clips;
// voices: maxVoices).
void seekTrack(TrackPlay& p, const PlanTrack& t, long at, bool join, int sr);

// Renders frames [b0, b1) of the track into buf (cleared first): clips, then the
// notes in order, then the effect chain. A note that finds the voice list full
// drops the oldest. A SoundFont note of an exclusive class cuts the track's sounding
// notes of that class at its first frame. A stereo track (t.stereo) renders its
// left channel into buf and its right into bufR: the mono sources into both, then
// the stereo clips, then the chain over both (bus, busR). `times` (or null) gains
// the seconds spent on clips, notes and effects.
void renderTrackFrames(TrackPlay& p, const PlanTrack& t, int sr, long b0, long b1,
                       float* buf, float* bufR, double* times = nullptr);

// The pan law, a balance: hard left keeps the left channel at unity and silences
// the right, hard right the reverse, and the centre is unity in both, so a track
// at the centre sounds as it did in mono. Mono and stereo tracks alike.
struct PanGains {
    float left = 1.0f, right = 1.0f;
};
inline PanGains panGains(float pan) {
    return PanGains{pan > 0 ? 1.0f - pan : 1.0f, pan < 0 ? 1.0f + pan : 1.0f};
}

// addTrackOutput for frames [b0, b0 + n) of planned track t, with its volume
// and pan lanes applied frame by frame; without such lanes exactly
// addTrackOutput at the track's pan.
void mixTrackOutput(const PlanTrack& t, long b0, const float* left, const float* right, float* sumL, float* sumR,
                    size_t n);

// Adds a track's rendered block (right: null for a mono track, whose one channel
// goes to both) into the stereo sum with the pan's gains. Nothing non-finite
// leaves a track: runaway effect settings can overflow.
void addTrackOutput(const float* left, const float* right, PanGains g, float* sumL, float* sumR, size_t n);

}  // namespace qd
