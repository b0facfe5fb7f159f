// Pitch of single SoundFont notes from the General MIDI bank TimGM6mb, ours
// against FluidSynth's rendering of the same notes (bench/sf2_pitch_vs_fluidsynth.sh).
//   sf2_pitch midi DIR     writes DIR/note_N.mid, one held note per file
//   sf2_pitch compare DIR  renders each note with our player, reads FluidSynth's
//                          DIR/note_N.wav and prints both fundamentals and the
//                          difference in cents
// The fundamental is estimated on the steady part of the note (0.3-0.8 s): a
// cumulative-mean-normalised difference function picks the period (its first
// deep dip, which avoids octave errors), then the dip nearest the largest whole
// multiple of that period that fits the window is located with parabolic
// interpolation and divided back, so the estimate is good to a small fraction of a cent.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "instruments/soundfont.h"
#include "midi_write.h"
#include "sound_measure.h"

using bench::fundamental;
using bench::readMono;

namespace {

const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const int kRate = 44100;
const float kLength = 1.2f;  // seconds held
const int kVelocity = 100;

struct Note {
    const char* label;
    int program, key;
};

// Presets with pitched, sustained (or slowly decaying) samples, keys 36-84, each
// note reaching a single region of the bank: our player sounds one region per
// note, FluidSynth sounds every layer, so a layered note would compare two mixes.
const Note kNotes[] = {
    {"Acoustic Grand Piano", 0, 48}, {"Acoustic Grand Piano", 0, 72}, {"Drawbar Organ", 16, 60},
    {"Percussive Organ", 17, 72},    {"Nylon Guitar", 24, 52},        {"Acoustic Bass", 32, 36},
    {"Fingered Bass", 33, 41},       {"Violin", 40, 67},              {"Cello", 42, 50},
    {"Trumpet", 56, 67},             {"Bassoon", 70, 45},             {"Clarinet", 71, 62},
    {"Flute", 73, 84},
};
const int kNoteCount = int(sizeof kNotes / sizeof kNotes[0]);

// Format 0, 480 ticks per beat at 120 bpm (960 ticks per second): program change,
// note on at 0, note off after kLength.
bool writeMidi(const std::string& path, const Note& n) {
    std::vector<uint8_t> t = {0x00, 0xC0, uint8_t(n.program), 0x00, 0x90, uint8_t(n.key), uint8_t(kVelocity)};
    bench::putVar(t, uint32_t(kLength * 960.0f));
    for (int b : {0x80, n.key, 0x00, 0x00, 0xFF, 0x2F, 0x00}) t.push_back(uint8_t(b));
    return bench::writeMidiFile(path.c_str(), t);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "midi") && std::strcmp(argv[1], "compare"))) {
        std::fprintf(stderr, "usage: %s midi|compare DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[2];
    if (!std::strcmp(argv[1], "midi")) {
        for (int i = 0; i < kNoteCount; ++i)
            if (!writeMidi(dir + "/note_" + std::to_string(i) + ".mid", kNotes[i])) {
                std::fprintf(stderr, "cannot write %s/note_%d.mid\n", dir.c_str(), i);
                return 1;
            }
        return 0;
    }
    qd::SoundFont sf;
    char msg[512];
    if (!qd::sf2Load(kBank, sf, msg, sizeof msg)) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    std::map<int, int> presetOf;  // GM program -> preset index (bank 0)
    for (const qd::SfRegion& r : sf.regions)
        if (r.bank == 0) presetOf.emplace(r.presetNumber, r.presetIndex);
    std::printf("%-26s %4s %10s %10s %8s %7s  %s\n", "preset (program)", "key", "ours Hz", "fluid Hz", "cents", "layers",
                "region");
    double worst = 0;
    bool complete = true;
    std::vector<float> ours;
    for (int i = 0; i < kNoteCount; ++i) {
        const Note& n = kNotes[i];
        auto p = presetOf.find(n.program);
        const qd::SfRegion* r = p == presetOf.end() ? nullptr : qd::sf2PickRegion(sf, p->second, n.key, kVelocity);
        int rate = 0;
        const std::vector<float> theirs = readMono(dir + "/note_" + std::to_string(i) + ".wav", rate);
        double fo = 0, ft = 0;
        if (r) {
            qd::sf2RenderNote(sf, *r, n.key, float(kVelocity) / 127.0f, kLength, kRate, ours);
            fo = fundamental(ours, kRate);
        }
        if (rate > 0) ft = fundamental(theirs, rate);
        int layers = 0;
        if (r)
            for (const qd::SfRegion& q : sf.regions)
                if (q.presetIndex == r->presetIndex && q.keyLo <= n.key && n.key <= q.keyHi && q.velLo <= kVelocity &&
                    kVelocity <= q.velHi)
                    ++layers;
        if (layers > 1) complete = false;
        char program[40];
        std::snprintf(program, sizeof program, "%s (%d)", n.label, n.program);
        if (fo > 0 && ft > 0) {
            const double cents = 1200.0 * std::log2(fo / ft);
            worst = std::max(worst, std::fabs(cents));
            std::printf("%-26s %4d %10.3f %10.3f %+8.2f %7d  %s\n", program, n.key, fo, ft, cents, layers, r->name.c_str());
        } else {
            complete = false;
            std::printf("%-26s %4d %10.3f %10.3f %8s %7d  %s\n", program, n.key, fo, ft, "n/a", layers,
                        r ? r->name.c_str() : "(no region)");
        }
    }
    std::printf("largest difference %.2f cents: %s\n", worst,
                complete && worst <= 5.0 ? "within 5 cents" : complete ? "NOT within 5 cents" : "some notes not measured or layered");
    return complete && worst <= 5.0 ? 0 : 1;
}
