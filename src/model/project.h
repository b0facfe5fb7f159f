// The document: sample pool, tracks, audio clips, pattern placements, tempo and loop.
// Objects refer to each other by id; one counter (nextId) numbers every kind.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

// Smallest and largest sample value of the span one pyramid entry covers.
struct Peak {
    float min = 0, max = 0;
};

// A pool entry without its audio: what an undo step keeps of the pool.
struct SampleInfo {
    int id = 0;
    std::string name;
    std::string path;
    uint32_t color = 0;
    uint32_t rate = 0;
    float fadeInDefault = 0;
    float fadeOutDefault = 0;
    float bpm = 0;  // the tempo the sample was played at (a loop's); 0: none known
    // The file's channels are mixed to one: samples of projects made before samples
    // kept their channels play as they did then.
    bool mono = false;
    bool operator==(const SampleInfo&) const = default;
};

struct Sample : SampleInfo {
    std::vector<float> data;   // the only channel of a mono sample, the left of a stereo one
    std::vector<float> right;  // the right channel of a stereo sample; empty when mono
    std::vector<std::vector<Peak>> mips;       // pyramid of `data`
    std::vector<std::vector<Peak>> mipsRight;  // pyramid of `right`; empty when mono

    bool stereo() const { return !right.empty(); }

    // Seconds of audio in `data`; 0 when there is none or no rate.
    float durationSec() const;
    // Rebuilds the waveform pyramid of `s` from its data (src/audio/sample_mips.cpp).
    static void buildMips(Sample& s);
    // The pyramid level to draw when one pixel spans `samplesPerPixel` samples.
    int pickMip(float samplesPerPixel) const;
};

struct Clip {
    int id = 0;
    int sampleId = 0;
    int trackId = 0;
    float start = 0;
    float length = 0;
    float srcStart = 0;
    float srcEnd = 0;
    // The speed the (stretched) source plays at, which sets its pitch:
    // length = (srcEnd - srcStart) * stretch / rate.
    float rate = 1.0f;
    bool pitchLock = false;
    float gain = 1.0f;
    float fadeIn = 0;
    float fadeOut = 0;
    int fadeCurve = 0;
    bool reversed = false;
    std::string name;
    uint32_t color = 0;
    std::string note;
    // Time-stretch that keeps the pitch: the section lasts `stretch` times as long
    // before `rate` applies. 1: none.
    float stretch = 1.0f;
    // The clip keeps its place in bars and its tempo when the song's tempo changes
    // (re-stretched); meaningful for samples with a tempo.
    bool followTempo = false;
};

struct MidiNote {
    int id = 0;
    int pitch = 60;
    float start = 0;
    float length = 0.25f;
    float velocity = 0.8f;
    int pattern = 0;  // the pattern of its track the note belongs to
};

// One of a MIDI track's patterns: the notes whose `pattern` is its id. Id 0 is
// the pattern every track had before tracks held several (files up to version 7);
// later ones take ids from the project's counter.
struct Pattern {
    int id = 0;
    std::string name;
    bool operator==(const Pattern&) const = default;
};

struct MidiPatternClip {
    int id = 0;
    int trackId = 0;
    float start = 0;
    float length = 0;
    float lengthBars = 0;
    int pattern = 0;  // the pattern of its track the instance plays
};

struct AutomationPoint {
    float t = 0;
    float v = 0;
};

struct AutomationLane {
    int param = 0;
    std::vector<AutomationPoint> points;
    float valueAt(float t, float fallback) const;
};

struct SynthParams {
    float cutoff = 0;
    float resonance = 0;
    float attack = 0;
    float release = 0;
    float& operator[](int i) { return (&cutoff)[i]; }
    float operator[](int i) const { return (&cutoff)[i]; }
    bool operator==(const SynthParams&) const = default;
};

// The knobs `base` with every lane evaluated at `t` (pattern-local seconds): a lane
// replaces the knob its `param` names (0 cutoff .. 3 release); a lane without points
// leaves the knob as it is. The one rule the transport, the renderer and the
// synthesizer's note rendering share.
SynthParams automatedKnobs(const SynthParams& base, const std::vector<AutomationLane>& lanes, float t);

// How a song automation lane moves from one point to the next.
enum LaneCurve : int {
    kCurveLinear = 0,  // a straight line to the next point's value
    kCurveHold = 1,    // this point's value until the next point, then a step
};

struct LanePoint {
    float t = 0;  // song seconds
    float v = 0;  // in the parameter's own units (see ParamLane)
    int curve = kCurveLinear;  // LaneCurve, from this point to the next
    bool operator==(const LanePoint&) const = default;
};

// A track parameter's value over the song. `param` names it: "track.volume"
// (the track gain, linear as Track::gain), "track.pan" (-1 .. +1), an effect's
// key ("reverb.mix", as TrackFX stores it), "synth.cutoff", "synth.resonance",
// "synth.attack", "synth.release" (0..1 as SynthParams), "sf.volume" (linear gain
// of the SoundFont notes). Where a lane has points its value replaces the
// stored one; before the first point it is the first point's value, after the
// last the last's. Points are kept in time order.
struct ParamLane {
    std::string param;
    std::vector<LanePoint> points;
    float valueAt(float t, float fallback) const;
    bool operator==(const ParamLane&) const = default;
};

// One stored effect parameter: the key its effect declares ("delay.time") and
// its value.
struct FxValue {
    std::string key;
    float value = 0;
    bool operator==(const FxValue&) const = default;
};

// A track's effect chain and its effects' parameters. The chain holds effect
// ids; the parameters are kept by the keys the effects declare (audio/fx/), so
// that this layer knows no effect: a key that is not here plays its effect's
// default, and a key that no effect declares is kept as it is.
struct TrackFX {
    std::vector<int> chain;
    std::vector<FxValue> params;  // sorted by key, each key once
    bool bypass = false;

    void enable(int kind, bool on);
    // The value stored under `key`, or null.
    const float* find(std::string_view key) const;
    // Stores `value` under `key`.
    void set(std::string_view key, float value);
    bool operator==(const TrackFX&) const = default;
};

// Track::kind; stored in the project file as the presence of the "midi" section.
enum TrackKind : int {
    kTrackAudio = 0,  // audio lane: clips from the sample pool
    kTrackMidi = 1,   // MIDI track: notes, pattern instances, instrument
};

struct Track {
    int id = 0;
    std::string name;
    bool mute = false;
    bool solo = false;
    float gain = 1.0f;
    float pan = 0.0f;  // -1 hard left .. 0 centre .. +1 hard right
    uint32_t color = 0;
    TrackFX fx;
    int kind = kTrackAudio;  // TrackKind
    std::string instrument;
    int program = 0;
    int transpose = 0;
    SynthParams synth;
    std::vector<MidiNote> notes;
    std::vector<Pattern> patterns;  // a MIDI track's patterns, at least one (see ensurePatterns)
    std::vector<AutomationLane> automation;  // the synth knobs over pattern time (piano roll)
    std::vector<ParamLane> lanes;            // parameters over song time, by param, each once
    std::vector<int> clipIds;

    void removeClip(int clipId);
    bool removeNote(int noteId);
    MidiNote* noteById(int noteId);
    const MidiNote* noteById(int noteId) const;
    const Pattern* patternById(int patternId) const;
    // The first pattern's id; 0 when the list is empty.
    int firstPattern() const { return patterns.empty() ? 0 : patterns.front().id; }
};

// The name a track's first pattern takes when a track gets its list.
inline constexpr const char* kFirstPatternName = "Pattern 1";
// Gives a MIDI track without patterns its first one (id 0, which every note and
// instance of an older file names).
void ensurePatterns(Track& t);

// A SoundFont bank the project's tracks play: tracks name it by `name` (their
// `instrument`); `path` is the file it is loaded from, held absolute like sample paths.
struct SoundFontRef {
    std::string name;
    std::string path;
    bool operator==(const SoundFontRef&) const = default;
};

struct ProjectState {
    std::vector<SampleInfo> pool;  // the pool in order; the audio stays with the Project
    std::vector<Track> tracks;
    std::vector<Clip> clips;
    std::vector<MidiPatternClip> midiClips;
    float bpm = 120;
    int tsNum = 4;
    int tsDen = 4;
    float loopStart = -1;
    float loopEnd = 0;
    bool loopEnabled = false;
};

struct Project {
    std::vector<Sample> samples;
    std::vector<SoundFontRef> soundFonts;  // by name, each name once
    std::vector<Track> tracks;
    std::vector<Clip> clips;
    std::vector<MidiPatternClip> midiClips;
    float bpm = 120;
    int tsNum = 4;
    int tsDen = 4;
    std::string path;
    float loopStart = -1;
    float loopEnd = 0;
    bool loopEnabled = false;
    int nextId = 1;
    // Samples an edit took out of the pool, audio and all, so that undo can put
    // them back (restoreState); never saved, emptied with the project.
    std::vector<Sample> removedSamples;

    // Bar length in seconds: max(1, tsNum) beats of 60/bpm (3 s when bpm <= 20), scaled by 4/max(1, tsDen).
    float barSec() const;

    Sample* sampleById(int id);
    const Sample* sampleById(int id) const;
    Track* trackById(int id);
    const Track* trackById(int id) const;
    const SoundFontRef* soundFontByName(const std::string& name) const;
    // Adds the bank, or points the one of that name at `path`.
    void useSoundFont(const std::string& name, const std::string& path);
    Clip* clipById(int id);
    const Clip* clipById(int id) const;
    MidiPatternClip* midiClipById(int id);
    const MidiPatternClip* midiClipById(int id) const;
    Track* trackOf(const Clip& c);
    const Track* trackOf(const Clip& c) const;

    int addTrack(const std::string& name);
    int addSample(Sample s);
    int addClip(Clip c);
    int addMidiClip(MidiPatternClip c);
    int addMidiNote(int trackId, MidiNote n);

    bool removeClip(int clipId);
    // Takes a sample out of the pool into removedSamples; its clips stay.
    bool removeSample(int sampleId);
    bool removeMidiClip(int id);
    bool removeMidiNote(int trackId, int noteId);
    bool removeTrack(int trackId);

    float lengthSec() const;
    // A track sounds unless muted or another track is soloed. Loops over every track
    // ask anySolo() once and pass it in, so the walk stays linear in the track count.
    bool anySolo() const;
    bool trackAudible(const Track& t) const { return trackAudible(t, anySolo()); }
    static bool trackAudible(const Track& t, bool anySolo) { return !t.mute && (!anySolo || t.solo); }
    bool hasMidiNotes() const;

    void clear();
    ProjectState captureState() const;
    // Puts the state back. The pool takes the state's entries in order: a sample
    // the pool lacks comes back from removedSamples, one the state lacks goes there.
    void restoreState(const ProjectState& s);
};

// Bar length for a tempo and time signature (shared by the pattern and tempo code).
float barSeconds(float bpm, int tsNum, int tsDen);

}  // namespace qd
