// Loudness envelope and pitch of single SoundFont notes from the General MIDI
// bank TimGM6mb, ours against FluidSynth's rendering of the same notes
// (bench/sf2_shape_vs_fluidsynth.sh).
//   sf2_shape midi DIR     writes DIR/note_N.mid, one note per file (held kHold s), and
//                          for a preset of several instrument zones DIR/note_N_zZ.sf2:
//                          the bank with only its zone Z left (the others lose their
//                          instrument), for FluidSynth to render as DIR/note_N_zZ.wav
//   sf2_shape compare DIR  renders each note with our voice, reads FluidSynth's
//                          DIR/note_N.wav and compares them
//   sf2_shape list KEY     the bank's presets: layers and exclusive class at KEY
// Loudness: RMS in 20 ms windows over the note and its release, in dB below each
// render's peak; over the windows where the reference is above -40 dB, the
// difference less its mean (the players' overall gains differ) must stay within
// 3 dB. FluidSynth's render comes late by a block (64 frames): it is aligned on
// ours first (the lag that correlates best over the first 0.25 s), else the steep
// end of a short drum sample reads as several dB. A preset of several zones is
// compared zone by zone, the windows' powers added: its layers often play one
// pitch, and where they reinforce or cancel in a 20 ms window depends on their
// phases (a few frames of a pitch envelope's timing), not on how loud each is.
// Pitch (pitched notes, on the whole note aligned likewise, a layered preset's
// zone by zone, each on its own alignment): within 5 cents.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

// Mean power of consecutive windows of x, read `lag` frames late.
std::vector<double> windowsPower(const std::vector<float>& x, size_t lag) {
    const size_t w = size_t(kWindow * kRate), n = size_t(kSpan * kRate) / w;
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        double s = 0;
        for (size_t i = k * w + lag; i < (k + 1) * w + lag; ++i) {
            const double v = i < x.size() ? x[i] : 0.0;
            s += v * v;
        }
        out[k] = s / double(w);
    }
    return out;
}

std::vector<double> toDb(const std::vector<double>& power) {
    std::vector<double> out(power.size());
    for (size_t k = 0; k < power.size(); ++k) out[k] = 10.0 * std::log10(std::max(power[k], 1e-20));
    return out;
}

// The lag (0..1024 frames) at which `late` correlates best with `ours` over the first 0.25 s.
size_t delayOf(const std::vector<float>& ours, const std::vector<float>& late) {
    const size_t n = size_t(0.25 * kRate);
    size_t best = 0;
    double bestC = -2;
    for (size_t lag = 0; lag <= 1024; ++lag) {
        double xy = 0, yy = 0;
        for (size_t i = 0; i < n && i < ours.size() && i + lag < late.size(); ++i) {
            xy += double(ours[i]) * late[i + lag];
            yy += double(late[i + lag]) * late[i + lag];
        }
        const double c = yy > 0 ? xy / std::sqrt(yy) : -1;
        if (c > bestC) bestC = c, best = lag;
    }
    return best;
}

// Byte offsets in `bank` of the instrument generators (41) of the zones of preset
// bank:program, in zone order; empty when the file cannot be walked.
std::vector<size_t> instrumentGenerators(const std::vector<uint8_t>& f, int bank, int program) {
    auto u16 = [&](size_t o) { return o + 2 <= f.size() ? size_t(f[o] | f[o + 1] << 8) : size_t(0); };
    auto u32 = [&](size_t o) { return o + 4 <= f.size() ? size_t(u16(o) | u16(o + 2) << 16) : size_t(0); };
    size_t phdr = 0, phdrN = 0, pbag = 0, pgen = 0, pgenN = 0;
    for (size_t o = 12; o + 8 <= f.size(); o += 8 + u32(o + 4) + (u32(o + 4) & 1)) {
        if (std::memcmp(&f[o], "LIST", 4) || o + 12 > f.size() || std::memcmp(&f[o + 8], "pdta", 4)) continue;
        const size_t end = std::min(f.size(), o + 8 + u32(o + 4));
        for (size_t c = o + 12; c + 8 <= end; c += 8 + u32(c + 4) + (u32(c + 4) & 1)) {
            if (!std::memcmp(&f[c], "phdr", 4)) phdr = c + 8, phdrN = u32(c + 4) / 38;
            if (!std::memcmp(&f[c], "pbag", 4)) pbag = c + 8;
            if (!std::memcmp(&f[c], "pgen", 4)) pgen = c + 8, pgenN = u32(c + 4) / 4;
        }
    }
    std::vector<size_t> gens;
    for (size_t r = 0; phdr && pbag && pgen && r + 1 < phdrN; ++r) {
        const size_t h = phdr + 38 * r;
        if (int(u16(h + 20)) != program || int(u16(h + 22)) != bank) continue;
        for (size_t b = u16(h + 24); b < u16(h + 38 + 24); ++b)
            for (size_t g = u16(pbag + 4 * b); g < u16(pbag + 4 * b + 4) && g < pgenN; ++g)
                if (u16(pgen + 4 * g) == 41) gens.push_back(pgen + 4 * g);
        break;
    }
    return gens;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string soloBank(const std::string& dir, int note, size_t zone) {
    return dir + "/note_" + std::to_string(note) + "_z" + std::to_string(zone) + ".sf2";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "midi") && std::strcmp(argv[1], "compare") && std::strcmp(argv[1], "list"))) {
        std::fprintf(stderr, "usage: %s midi|compare DIR, or %s list KEY\n", argv[0], argv[0]);
        return 2;
    }
    const std::string dir = argv[2];
    if (!std::strcmp(argv[1], "midi")) {
        const std::vector<uint8_t> bank = readBytes(kBank);
        for (int i = 0; i < kNoteCount; ++i) {
            if (!writeMidi(dir + "/note_" + std::to_string(i) + ".mid", kNotes[i])) {
                std::fprintf(stderr, "cannot write %s/note_%d.mid\n", dir.c_str(), i);
                return 1;
            }
            const std::vector<size_t> gens = instrumentGenerators(bank, kNotes[i].bank, kNotes[i].program);
            for (size_t z = 0; gens.size() > 1 && z < gens.size(); ++z) {
                std::vector<uint8_t> solo = bank;
                for (size_t g = 0; g < gens.size(); ++g)
                    if (g != z) solo[gens[g]] = 14;  // an unused generator: the zone has no instrument
                std::ofstream out(soloBank(dir, i, z), std::ios::binary);
                out.write(reinterpret_cast<const char*>(solo.data()), std::streamsize(solo.size()));
                if (!out) {
                    std::fprintf(stderr, "cannot write %s\n", soloBank(dir, i, z).c_str());
                    return 1;
                }
            }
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
    std::printf("%-34s %4s %6s %5s %4s %9s %9s %8s  %s\n", "preset", "key", "layers", "zones", "lag", "level dB", "at s",
                "cents", "");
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
        const size_t lag = delayOf(ours, theirs);
        std::vector<double> pa = windowsPower(ours, 0), pb = windowsPower(theirs, lag);
        int zones = 0;
        double zoneCents = 0;  // the zone whose pitch differs most
        bool zonePitched = false;
        for (size_t z = 0;; ++z) {  // zone by zone, when the preset has several
            qd::SoundFont solo;
            int soloRate = 0;
            const std::string bankPath = soloBank(dir, i, z);
            if (!qd::sf2Load(bankPath, solo, msg, sizeof msg)) break;
            const std::vector<float> soloTheirs = bench::readMono(bankPath.substr(0, bankPath.size() - 4) + ".wav", soloRate);
            if (soloRate != kRate) {
                complete = false;
                break;
            }
            if (zones++ == 0) pa.assign(pa.size(), 0.0), pb.assign(pb.size(), 0.0);
            std::vector<float> soloOurs;
            qd::sfRenderNote(solo, presetIndex(solo, n.bank, n.program), n.key, float(kVelocity) / 127.0f, 1.0f, kHold,
                             kRate, soloOurs, size_t(kSpan * kRate));
            const std::vector<double> za = windowsPower(soloOurs, 0), zb = windowsPower(soloTheirs, lag);
            for (size_t k = 0; k < pa.size(); ++k) pa[k] += za[k], pb[k] += zb[k];
            if (!n.pitched) continue;
            // Each zone's pitch, on the same stretch of both (the lag of its own phase).
            const size_t zlag = std::min(delayOf(soloOurs, soloTheirs), soloTheirs.size());
            const std::vector<float> aligned(soloTheirs.begin() + long(zlag), soloTheirs.end());
            const double fo = bench::fundamental(soloOurs, kRate, 0.2), ft = bench::fundamental(aligned, kRate, 0.2);
            if (fo > 0 && ft > 0 && (!zonePitched || std::fabs(std::log2(fo / ft)) > std::fabs(zoneCents) / 1200.0))
                zoneCents = 1200.0 * std::log2(fo / ft);
            zonePitched = zonePitched || (fo > 0 && ft > 0);
        }
        std::vector<double> a = toDb(pa), b = toDb(pb);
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
            // The same stretch of both notes: FluidSynth's read `lag` frames on.
            const std::vector<float> aligned(theirs.begin() + long(std::min(lag, theirs.size())), theirs.end());
            const double fo = bench::fundamental(ours, kRate, 0.2), ft = bench::fundamental(aligned, rate, 0.2);
            if (zonePitched || (fo > 0 && ft > 0)) {
                // A layered preset's zones are measured one by one: the mix's fundamental
                // leans towards whichever layers happen to reinforce each other.
                cents = zonePitched ? zoneCents : 1200.0 * std::log2(fo / ft);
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
        std::printf("%-34.34s %4d %6d %5d %4zu %+9.2f %9.2f %8s  class %d\n", label, n.key, v.count, std::max(zones, 1),
                    lag, level, at, centsText, qd::sfVoiceExclusiveClass(v));
    }
    const bool ok = complete && worstLevel <= kLevelDb && worstPitch <= kPitchCents;
    std::printf("largest level difference %.2f dB (limit %.0f), largest pitch difference %.2f cents (limit %.0f): %s\n",
                worstLevel, kLevelDb, worstPitch, kPitchCents, ok ? "within the limits" : "NOT within the limits");
    return ok ? 0 : 1;
}
