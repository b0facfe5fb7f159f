// Loudness envelope and pitch of single SoundFont notes from the General MIDI
// bank TimGM6mb, ours against FluidSynth's rendering of the same notes
// (bench/sf2_shape_vs_fluidsynth.sh).
//   sf2_shape midi DIR     writes DIR/note_N.mid, one note per file (held kHold s)
//   sf2_shape compare DIR  renders each note with our voice, reads FluidSynth's
//                          DIR/note_N.wav and compares them
//   sf2_shape list KEY     the bank's presets: layers and exclusive class at KEY
// Loudness: RMS in 20 ms windows over the note and its release, in dB below each
// render's peak; over the windows where the reference is above -40 dB, the
// difference less its mean (the players' overall gains differ) must stay within
// 3 dB. Pitch (pitched notes): within 5 cents.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/sf_voice.h"
#include "instruments/soundfont.h"
#include "midi_write.h"
#include "sound_measure.h"

namespace {

const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const int kRate = 44100;
const float kHold = 1.0f;      // seconds the key is held
const double kSpan = 2.5;      // seconds compared (the release included)
const int kVelocity = 127;     // FluidSynth's velocity-to-filter modulator is then at rest
const double kWindow = 0.020;  // seconds per RMS window
const double kFloorDb = -40.0, kLevelDb = 3.0, kPitchCents = 5.0;

struct Note {
    const char* kind;
    int bank, program, key;
    bool pitched;  // a steady fundamental to measure
};

const Note kNotes[] = {
    {"piano", 0, 0, 60, true},       {"piano", 0, 0, 72, true},        {"e-piano", 0, 4, 64, true},
    {"organ", 0, 16, 60, true},      {"plucked", 0, 24, 52, true},     {"plucked", 0, 46, 67, true},
    {"bass", 0, 33, 41, true},       {"strings", 0, 48, 60, true},     {"strings", 0, 40, 67, true},
    {"brass", 0, 56, 67, true},      {"reed", 0, 71, 62, true},        {"percussive", 0, 13, 72, false},
    {"percussive", 0, 11, 67, false}, {"layered", 0, 19, 60, true},    {"drum kit", 128, 0, 36, false},
    {"drum kit", 128, 0, 38, false}, {"drum kit", 128, 0, 42, false},  {"drum kit", 128, 0, 46, false},
};
const int kNoteCount = int(sizeof kNotes / sizeof kNotes[0]);

// Format 0 at 960 ticks per second: bank select, program change, note on at 0,
// note off after kHold, end of track after kSpan. Drums on channel 10.
bool writeMidi(const std::string& path, const Note& n) {
    const uint8_t ch = n.bank == 128 ? 9 : 0;
    std::vector<uint8_t> t = {0x00, uint8_t(0xB0 | ch), 0x00, uint8_t(n.bank == 128 ? 0 : n.bank),
                              0x00, uint8_t(0xC0 | ch), uint8_t(n.program),
                              0x00, uint8_t(0x90 | ch), uint8_t(n.key), uint8_t(kVelocity)};
    bench::putVar(t, uint32_t(kHold * 960.0f));
    for (int b : {0x80 | ch, n.key, 0x00}) t.push_back(uint8_t(b));
    bench::putVar(t, uint32_t((kSpan - kHold) * 960.0));
    for (int b : {0xFF, 0x2F, 0x00}) t.push_back(uint8_t(b));
    return bench::writeMidiFile(path.c_str(), t);
}

int presetIndex(const qd::SoundFont& sf, int bank, int program) {
    for (size_t i = 0; i < sf.presets.size(); ++i)
        if (sf.presets[i].bank == bank && sf.presets[i].number == program) return int(i);
    return -1;
}

// RMS in dB of consecutive windows.
std::vector<double> windowsDb(const std::vector<float>& x, int rate) {
    const size_t w = size_t(kWindow * rate), n = size_t(kSpan * rate) / w;
    std::vector<double> out(n, -200.0);
    for (size_t k = 0; k < n; ++k) {
        double s = 0;
        for (size_t i = k * w; i < (k + 1) * w; ++i) {
            const double v = i < x.size() ? x[i] : 0.0;
            s += v * v;
        }
        out[k] = 10.0 * std::log10(std::max(s / double(w), 1e-20));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "midi") && std::strcmp(argv[1], "compare") && std::strcmp(argv[1], "list"))) {
        std::fprintf(stderr, "usage: %s midi|compare DIR, or %s list KEY\n", argv[0], argv[0]);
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
    if (!std::strcmp(argv[1], "list")) {
        const int key = std::atoi(argv[2]);
        for (size_t p = 0; p < sf.presets.size(); ++p) {
            qd::SfVoice v;
            qd::sfVoiceStart(v, sf, int(p), key, kVelocity, kRate);
            std::printf("%s  layers %d  class %d\n", qd::sf2PresetLabel(sf.presets[p]).c_str(), v.count,
                        qd::sfVoiceExclusiveClass(v));
        }
        return 0;
    }
    std::printf("%-34s %4s %6s %9s %9s %8s  %s\n", "preset", "key", "layers", "level dB", "at s", "cents", "");
    double worstLevel = 0, worstPitch = 0;
    bool complete = true;
    std::vector<float> ours;
    for (int i = 0; i < kNoteCount; ++i) {
        const Note& n = kNotes[i];
        const int p = presetIndex(sf, n.bank, n.program);
        int rate = 0;
        const std::vector<float> theirs = bench::readMono(dir + "/note_" + std::to_string(i) + ".wav", rate);
        if (p < 0 || rate != kRate) {
            complete = false;
            std::printf("%-34s %4d  not measured\n", n.kind, n.key);
            continue;
        }
        qd::sfRenderNote(sf, p, n.key, float(kVelocity) / 127.0f, 1.0f, kHold, kRate, ours, size_t(kSpan * kRate));
        qd::SfVoice v;
        qd::sfVoiceStart(v, sf, p, n.key, kVelocity, kRate);
        std::vector<double> a = windowsDb(ours, kRate), b = windowsDb(theirs, rate);
        double peakA = -200, peakB = -200;
        for (double x : a) peakA = std::max(peakA, x);
        for (double x : b) peakB = std::max(peakB, x);
        // The players' overall gains differ: the shapes are compared after one level
        // offset, the mean difference over the windows compared.
        double offset = 0;
        int counted = 0;
        for (size_t k = 0; k < a.size(); ++k)
            if (b[k] - peakB >= kFloorDb) offset += (a[k] - peakA) - (b[k] - peakB), ++counted;
        offset = counted ? offset / counted : 0;
        double level = 0, at = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            if (b[k] - peakB < kFloorDb) continue;
            const double d = (a[k] - peakA) - (b[k] - peakB) - offset;
            if (std::fabs(d) > std::fabs(level)) level = d, at = double(k) * kWindow;
        }
        worstLevel = std::max(worstLevel, std::fabs(level));
        if (std::getenv("SF2_SHAPE_WINDOWS"))  // every window: ours, theirs (dB below each peak)
            for (size_t k = 0; k < a.size(); ++k)
                std::printf("  %5.2f %8.2f %8.2f\n", double(k) * kWindow, a[k] - peakA, b[k] - peakB);
        double cents = 0;
        bool pitchShown = false;
        if (n.pitched) {
            const double fo = bench::fundamental(ours, kRate, 0.2), ft = bench::fundamental(theirs, rate, 0.2);
            if (fo > 0 && ft > 0) {
                cents = 1200.0 * std::log2(fo / ft);
                worstPitch = std::max(worstPitch, std::fabs(cents));
                pitchShown = true;
            } else {
                complete = false;
            }
        }
        char label[64];
        std::snprintf(label, sizeof label, "%s %s", n.kind, qd::sf2PresetLabel(sf.presets[size_t(p)]).c_str());
        char centsText[16] = "-";
        if (pitchShown) std::snprintf(centsText, sizeof centsText, "%+.2f", cents);
        std::printf("%-34.34s %4d %6d %+9.2f %9.2f %8s  class %d\n", label, n.key, v.count, level, at, centsText,
                    qd::sfVoiceExclusiveClass(v));
    }
    const bool ok = complete && worstLevel <= kLevelDb && worstPitch <= kPitchCents;
    std::printf("largest level difference %.2f dB (limit %.0f), largest pitch difference %.2f cents (limit %.0f): %s\n",
                worstLevel, kLevelDb, worstPitch, kPitchCents, ok ? "within the limits" : "NOT within the limits");
    return ok ? 0 : 1;
}
