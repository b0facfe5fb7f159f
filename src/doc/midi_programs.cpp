#include "doc/midi_programs.h"

#include <algorithm>

#include "instruments/synth.h"

namespace qd {

namespace {

enum Bank { kDazar = 0, kClass = 1, kMellow = 2, kStudio = 3 };

struct Pick {
    int bank, program;
};

// The nearest built-in preset for each General MIDI program, by family (eight
// programs each) with the exceptions a family needs.
Pick nearestBuiltIn(int gm) {
    switch (gm) {
        case 2: return {kMellow, 0};                // electric grand: the felt piano
        case 4: return {kMellow, 1};                // Rhodes
        case 5: return {kDazar, 6};                 // FM electric piano
        case 6: case 7: return {kDazar, 4};         // harpsichord, clavinet: warm keys
        case 24: return {kStudio, 1};               // nylon guitar
        case 38: case 39: return {kClass, 5};       // synth basses
        case 45: case 46: return {kDazar, 0};       // pizzicato, harp
        case 47: return {kClass, 1};                // timpani
        case 50: case 51: return {kDazar, 5};       // synth strings: the Mellotron pad
        case 52: case 53: case 54: return {kStudio, 3};  // voices
        case 55: return {kClass, 3};                // orchestra hit
        case 80: return {kClass, 6};                // square lead
        case 89: return {kStudio, 4};               // warm pad
        case 91: return {kStudio, 3};               // choir pad
        case 92: case 95: return {kDazar, 9};       // bowed, sweep
        case 94: return {kDazar, 8};                // halo
        case 112: return {kDazar, 3};               // tinkle bell
        default: break;
    }
    static constexpr Pick kFamily[16] = {
        {kStudio, 0},  // piano
        {kDazar, 3},   // chromatic percussion
        {kDazar, 7},   // organ
        {kStudio, 2},  // guitar
        {kMellow, 2},  // bass
        {kClass, 4},   // strings
        {kClass, 4},   // ensemble
        {kClass, 3},   // brass
        {kClass, 6},   // reed
        {kDazar, 7},   // pipe
        {kClass, 0},   // synth lead
        {kClass, 7},   // synth pad
        {kDazar, 2},   // synth effects
        {kDazar, 0},   // ethnic
        {kClass, 1},   // percussive
        {kDazar, 1},   // sound effects
    };
    return kFamily[std::clamp(gm, 0, 127) / 8];
}

// The General MIDI program each built-in preset is written as; each maps back
// to its preset through nearestBuiltIn.
constexpr int kGmDazar[10] = {104, 123, 99, 8, 6, 50, 5, 16, 94, 95};
constexpr int kGmClass[8] = {81, 47, 48, 61, 48, 38, 80, 90};
constexpr int kGmMellow[3] = {2, 4, 33};
constexpr int kGmStudio[6] = {0, 24, 25, 91, 89, 0};

}  // namespace

InstrumentChoice builtInForGm(int gm, bool drums) {
    if (drums) return gm == 48 ? InstrumentChoice{kSynthBankNames[kClass], 2} : InstrumentChoice{kSynthBankNames[kStudio], 5};
    const Pick p = nearestBuiltIn(gm);
    return {kSynthBankNames[p.bank], p.program};
}

int soundFontPreset(const SoundFont& bank, int bankNumber, int program) {
    for (const SfRegion& r : bank.regions)
        if (r.bank == bankNumber && r.presetNumber == program) return r.presetIndex;
    return -1;
}

GmProgram gmProgramOf(const Track& t, const std::vector<const SoundFont*>& banks) {
    const int patch = synthPatchByName(t.instrument);
    if (patch >= 0) {
        const int n = synthProgramCount(patch);
        const int p = std::clamp(t.program, 0, std::max(n - 1, 0));
        if ((patch == kStudio && p == 5) || (patch == kClass && p == 2)) return {patch == kStudio ? 0 : 48, true};
        const int* table = patch == kDazar ? kGmDazar : patch == kClass ? kGmClass : patch == kMellow ? kGmMellow : kGmStudio;
        return {table[p], false};
    }
    for (const SoundFont* b : banks) {
        if (!b || b->name != t.instrument) continue;
        for (const SfRegion& r : b->regions)
            if (r.presetIndex == t.program) return {std::clamp(r.presetNumber, 0, 127), r.bank == 128};
    }
    return {0, false};
}

}  // namespace qd
