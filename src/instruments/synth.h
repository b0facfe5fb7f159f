// Built-in synthesizer: the instrument plug-ins, the four instrument banks and the
// per-sample voice shared by the real-time mixer and the offline renderer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"

namespace qd {

// LocalPlugin::kind.
enum PluginKind : int {
    kPluginInstrument = 0,
    kPluginEffect = 1,  // an effect of the track chain
};

struct LocalPlugin {
    const char* id;
    const char* name;
    const char* vendor;
    const char* tag;
    int kind;  // PluginKind
    int fx;    // effect id for effects, -1 for instruments
};

// The instrument rows of the plug-in list; the effect rows come from the
// effects themselves (localPlugins() in audio/fx/registry.h).
inline constexpr int kInstrumentPluginCount = 4;
extern const LocalPlugin kInstrumentPlugins[kInstrumentPluginCount];

extern const char* const kSynthProgramsDazar[10];
extern const char* const kSynthProgramsClass[8];
extern const char* const kSynthProgramsMellow[3];
extern const char* const kSynthProgramsStudio[6];
// Short bank names by patch index: "Dazar", "Class", "Mellow", "Studio".
extern const char* const kSynthBankNames[4];

// One playing note.
struct SynthState {
    int patch = 0;
    int program = 0;
    double freq = 440.0;
    double time = 0;
    double dur = 0;
    double phase[6] = {0, 0, 0, 0, 0, 0};
    double lfoPhase = 0;
    float lp = 0;
    float level = 0;
    uint32_t seed = 0;
    float cutoff = 0, resonance = 0, attack = 0, release = 0;
    float recipeRelease = 0;  // the program's own release time, as its last frame said
    float svf[2] = {0, 0};
    float svfG = 0;
    int svfRate = 0;
    // Cached one-pole coefficient 1 - exp(-2*pi*lpFc/lpRate) of the recipe filter.
    double lpK = 0;
    double lpFc = -1;
    int lpRate = 0;
};

// "Dazar" 0, "Class" 1, "Mellow" 2, "Studio" 3; null or anything else -1.
int synthPatchByName(const char* name);
bool isSynthPlugin(const char* name);
inline int synthPatchByName(const std::string& name) { return synthPatchByName(name.c_str()); }
inline bool isSynthPlugin(const std::string& name) { return isSynthPlugin(name.c_str()); }
// 10, 8, 3, 6 for patches 0..3; 0 otherwise.
int synthProgramCount(int patch);
// Program name; an index outside the bank gives program 0's name; null for an unknown patch.
const char* synthProgramName(int patch, int index);

// State of a new note: patch, program, frequency of `key`, length, noise seed
// and the four knobs clamped to 0..1; everything else zero.
SynthState synthStartNote(int patch, int program, int key, double duration, const SynthParams& knobs);
// A note held for as long as a key is down is started this long; letting the key
// go shortens it to now plus synthReleaseSeconds.
inline constexpr double kSynthHeldSeconds = 3600.0;
// Seconds a note released now still sounds: the longer of its program's release
// and the release knob's.
double synthReleaseSeconds(const SynthState& s, int sampleRate);
// Sets the four knobs of a sounding note (each clamped to 0..1).
void synthSetKnobs(SynthState& s, const SynthParams& knobs);

// Next sample of the note (0 when the rate is below 1). Allocation-free.
float synthFrame(SynthState& s, int sampleRate);

// Renders floor(duration*rate) samples of a note into `out` (cleared first),
// each synthFrame * 0.6 * velocity (velocity clamped to 0..1). False when the
// name is not a bank, the duration <= 0 or the rate < 1.
bool synthRenderNote(std::string_view instrument, int program, int key, float velocity, float duration,
                     int sampleRate, std::vector<float>& out, const SynthParams& params);
// As synthRenderNote, but before sample i every lane is evaluated at
// laneTime + i/rate and replaces the knob its param names (base value as fallback).
// At most `maxFrames` values are made: the first ones of the whole note.
bool synthRenderNoteAutomated(std::string_view instrument, int program, int key, float velocity, float duration,
                              int sampleRate, std::vector<float>& out, const SynthParams& params,
                              const std::vector<AutomationLane>& lanes, double laneTime,
                              size_t maxFrames = SIZE_MAX);

}  // namespace qd
