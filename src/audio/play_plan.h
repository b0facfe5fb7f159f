// What the block renderer plays: an immutable schedule of the arrangement in
// output frames (clips with their sample data, note starts in time order, each
// audible track's settings), built from the project away from the audio thread.
// The live sequencer and the offline render play the same plan with the same
// code (block_render.h), so playback and export agree sample for sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/band_limited.h"
#include "audio/stretch.h"
#include "instruments/soundfont.h"
#include "instruments/soundfont_banks.h"
#include "model/project.h"

namespace qd {

// A clip with the sample it reads (the sample's data outlives the plan: it is
// only freed once the audio side has let go of every plan, see AudioEngine::stopAll).
// A stretched clip reads its stretched audio instead, which the plan holds, with
// its source section mapped into it (stretchedClip).
struct PlanClip {
    Clip clip;
    const float* data = nullptr;
    long frames = 0;  // source samples
    double rate = 0;  // source sample rate
    const SincBank* sinc = nullptr;  // read band-limited through this (the plan's), or whole samples
    const float* right = nullptr;    // the right channel of a stereo sample (as long as data); null when mono
};

// A note of a pattern instance, due at output frame k0.
struct PlanNote {
    long k0 = 0;
    size_t order = 0;  // (instance, note) order: sounding notes add into the track in this order
    MidiNote note;
    const SfRegion* region = nullptr;  // SoundFont tracks
    long tail = 0;                     // frames a SoundFont note may sound on after its note-off
};

// What a song lane drives, resolved when the plan is made.
enum PlanLaneTarget : int {
    kLaneVolume = 0,    // the track's gain at its output, every frame
    kLanePan = 1,       // the track's pan at its output, every frame
    kLaneFx = 2,        // an effect parameter, on the kLaneGrid
    kLaneSynth = 3,     // a built-in synthesizer knob, on the kLaneGrid
    kLaneSfVolume = 4,  // the gain of the SoundFont notes, on the kLaneGrid
};

// Effect parameters, synthesizer knobs and SoundFont gains follow their lanes
// at song frames that are multiples of this: the same values whatever the
// device's block size.
inline constexpr long kLaneGrid = 32;

struct PlanLanePoint {
    long k = 0;  // output frame
    float v = 0;
    int curve = kCurveLinear;
};

struct PlanLane {
    int target = kLaneVolume;  // PlanLaneTarget
    // kLaneFx: the parameter's float index in FxBus::params; kLaneSynth: the knob (0 cutoff .. 3 release).
    int slot = 0;
    std::vector<PlanLanePoint> points;  // by frame, at least one, values in the parameter's range
};

// The lane's value at output frame k (ParamLane::valueAt in frames).
float planLaneValue(const PlanLane& lane, long k);
// The same, given `after`: the number of the lane's points at or before k.
inline float planLaneValueAfter(const PlanLane& lane, size_t after, long k) {
    const std::vector<PlanLanePoint>& p = lane.points;
    if (p.empty()) return 0.0f;
    if (after == 0) return p.front().v;
    if (after >= p.size()) return p.back().v;
    const PlanLanePoint& a = p[after - 1];
    const PlanLanePoint& b = p[after];
    if (a.curve == kCurveHold || b.k <= a.k) return a.v;
    return float(double(a.v) + double(b.v - a.v) * double(k - a.k) / double(b.k - a.k));
}

// The first frame of the lane grid cell holding k.
inline long laneGridStart(long k) { return k >= 0 ? k - k % kLaneGrid : -((-k + kLaneGrid - 1) / kLaneGrid) * kLaneGrid; }

struct PlanTrack {
    int trackId = 0;
    float gain = 1.0f;
    float pan = 0.0f;     // -1 hard left .. +1 hard right, applied as the track's output is summed
    bool stereo = false;  // renders two channels (a stereo clip); else one, placed by the pan
    int kind = kTrackAudio;
    bool builtIn = false;  // notes play on the built-in synthesizer (else the SoundFont)
    const SoundFont* bank = nullptr;  // the bank the track's SoundFont notes play (the document keeps it)
    std::string instrument;
    int program = 0;
    int transpose = 0;
    SynthParams synth;
    std::vector<AutomationLane> automation;
    TrackFX fx;  // an automated effect parameter holds its lane's largest value (the lines' sizes)
    std::vector<PlanLane> lanes;  // the song lanes it plays
    bool outputLanes = false;     // a volume or pan lane (then `gain` is 1: the lane sets it at the output)
    bool fxLanes = false;
    std::vector<int> fxLaneSlots;  // the effect parameters lanes move (fxParamSlot)
    bool voiceLanes = false;      // a synthesizer knob or SoundFont gain lane
    std::vector<PlanClip> clips;
    std::vector<PlanNote> notes;  // by k0, ties in order
    size_t maxVoices = 0;         // most notes sounding at once
};

// How a plan departs from the project as it is.
struct PlanOptions {
    // The pattern preview: only this track (0: every audible track), and of it
    // only this pattern instance (0: every instance), without its clips.
    int auditionTrack = 0;
    int auditionInstance = 0;
    long endFrame = 0;  // > 0: playback ends here
    // A track gain being dragged, not yet in the project (track -1: none).
    int gainTrack = -1;
    float gain = 1.0f;
    // A track pan being dragged, likewise (track -1: none).
    int panTrack = -1;
    float pan = 0.0f;
    // The MIDI track that notes played live sound through (0: none). It is in the
    // plan, if audible, even with nothing to play.
    int liveTrack = 0;
    // The stretched audio a stretched clip plays, or null to play its sample as
    // it is (speed from its length) until the stretch is made. Unset: the plan
    // makes every stretch itself before it returns (the offline render).
    std::function<StretchedPtr(const Sample&, const Clip&)> stretched;
};

struct PlayPlan {
    int rate = 44100;
    long songEnd = 0;  // frames of the arrangement (its last clip or note end)
    long endFrame = 0;  // the song and the tail its effects ring out for
    bool loop = false;
    long loopStart = 0, loopEnd = 0;
    std::vector<PlanTrack> tracks;  // audible tracks with something to play, in project order
    int liveTrack = -1;             // index in tracks of the track live notes play through, or -1
    std::vector<std::unique_ptr<SincBank>> sincBanks;  // one per speed the clips play at
    std::vector<StretchedPtr> stretches;               // the stretched audio its clips read
};

// The longest tail a render or playback gives the effects.
inline constexpr double kMaxEffectsTailSec = 30.0;

// Seconds the effects ring on after their input stops until their output has
// fallen below -80 dB: over each audible chain the sum of its effects' tails,
// the longest chain's, at most kMaxEffectsTailSec.
double planEffectsTail(const Project& p);

// The plan of the project at `rate`. Tracks that are muted, silenced by a solo,
// or have nothing to play are left out.
// SoundFont tracks play the bank `banks` chooses for each.
PlayPlan buildPlayPlan(const Project& project, const SoundFontSet& banks, int rate, const PlanOptions& options = {});

// A number that changes whenever anything the plan reads from the project does
// (cheap: the transport asks every frame whether to hand over a new plan).
uint64_t playFingerprint(const Project& project);
// A number that changes whenever the banks the tracks may choose from do.
uint64_t bankFingerprint(const SoundFontSet& banks);

// The output frame of time t (seconds) at `rate`: floor(t * rate), symmetric around 0.
inline long frameAt(double t, int rate) { return t >= 0 ? long(t * rate) : -long(-t * rate); }

}  // namespace qd
