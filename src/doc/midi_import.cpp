// A .mid file's tracks and channels into MIDI tracks of the project.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "doc/midi_programs.h"
#include "doc/midi_transfer.h"

namespace qd {

namespace {

// The channel's program for a part starting at `first`: its last program change
// up to then in `track`, else its first one there, else the last one up to then
// in any track (a channel's program holds across the tracks of a file).
int programFor(const MidiFile& f, size_t track, int channel, int64_t first) {
    const MidiProgramChange* before = nullptr;
    const MidiProgramChange* any = nullptr;
    for (const MidiProgramChange& pc : f.tracks[track].programs) {
        if (pc.channel != channel) continue;
        if (!any) any = &pc;
        if (pc.tick <= first) before = &pc;
    }
    if (before || any) return (before ? before : any)->program;
    for (const MidiFileTrack& t : f.tracks)
        for (const MidiProgramChange& pc : t.programs)
            if (pc.channel == channel && pc.tick <= first && (!before || pc.tick >= before->tick)) before = &pc;
    return before ? before->program : 0;
}

InstrumentChoice instrumentFor(int program, bool drums, const SoundFont* bank) {
    if (bank && !bank->samples.empty()) {
        int preset = soundFontPreset(*bank, drums ? 128 : 0, program);
        if (preset < 0 && drums) preset = soundFontPreset(*bank, 128, 0);
        if (preset >= 0) return {bank->name, preset};
    }
    return builtInForGm(program, drums);
}

std::string stem(const std::string& name) {
    std::string s = name.substr(name.find_last_of('/') + 1);
    const size_t dot = s.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

}  // namespace

DocResult importMidi(Project& p, const MidiFile& file, const SoundFont* bank, const std::string& name) {
    size_t total = 0;
    for (const MidiFileTrack& t : file.tracks) total += t.notes.size();
    if (total == 0) return {false, "MIDI file: no notes to import"};

    // The project's tempo and meter become the file's first ones; notes keep their
    // seconds, so pattern instances already there are re-measured in the new bars.
    const bool timed = file.smpteFps == 0;
    float bpm = p.bpm;
    bool clamped = false;
    if (timed) {
        const double first = file.tempos.empty() ? 120.0 : 60e6 / double(file.tempos.front().usPerQuarter);
        bpm = float(std::clamp(first, 20.0, 360.0));
        clamped = std::fabs(double(bpm) - first) > 1e-3;
    }
    p.bpm = bpm;
    if (!file.timeSigs.empty()) {
        p.tsNum = std::clamp(file.timeSigs.front().num, 1, 64);
        p.tsDen = std::clamp(file.timeSigs.front().den, 1, 64);
    }
    const float bar = p.barSec();
    for (MidiPatternClip& m : p.midiClips) m.lengthBars = std::max(m.length, 0.05f) / bar;

    const MidiTempoMap map(file);
    const double sixteenth = 15.0 / double(bpm);
    int made = 0;
    for (size_t ti = 0; ti < file.tracks.size(); ++ti) {
        const MidiFileTrack& src = file.tracks[ti];
        std::vector<int> channels;  // in the order they first sound
        for (const MidiFileNote& n : src.notes)
            if (std::find(channels.begin(), channels.end(), n.channel) == channels.end()) channels.push_back(n.channel);
        for (int ch : channels) {
            int64_t first = -1;
            double firstSec = 0;
            for (const MidiFileNote& n : src.notes)
                if (n.channel == ch) {
                    first = n.start;
                    firstSec = map.seconds(n.start);
                    break;
                }
            const bool drums = ch == kGmDrumChannel;
            std::string trackName = src.name.empty() ? (file.format == 0 ? stem(name) : "Track " + std::to_string(ti + 1))
                                                     : src.name;
            if (channels.size() > 1 || trackName.empty()) trackName += (trackName.empty() ? "" : " ") + std::string("ch ") + std::to_string(ch + 1);
            const int id = p.addTrack(trackName);
            Track& t = *p.trackById(id);
            t.kind = kTrackMidi;
            ensurePatterns(t);  // the notes go to the new track's first pattern
            const InstrumentChoice inst = instrumentFor(programFor(file, ti, ch, first), drums, bank);
            t.instrument = inst.instrument;
            t.program = inst.program;
            const double at = std::floor(firstSec / double(bar) + 1e-9) * double(bar);
            double end = 0;
            for (const MidiFileNote& n : src.notes) {
                if (n.channel != ch) continue;
                MidiNote mn;
                mn.id = p.nextId++;
                mn.pitch = n.key;
                const double s = map.seconds(n.start);
                const double len = n.end > n.start ? map.seconds(n.end) - s : sixteenth;
                mn.start = float(s - at);
                mn.length = float(len);
                mn.velocity = float(n.velocity) / 127.0f;
                end = std::max(end, s - at + len);
                t.notes.push_back(mn);
            }
            MidiPatternClip m;
            m.trackId = id;
            m.start = float(at);
            m.lengthBars = float(std::max(1.0, std::ceil(end / double(bar) - 1e-6)));
            p.addMidiClip(m);
            ++made;
        }
    }

    char msg[320];
    int n = std::snprintf(msg, sizeof msg, "Imported %s: %d track%s, %zu note%s; ", stem(name).c_str(), made,
                          made == 1 ? "" : "s", total, total == 1 ? "" : "s");
    const size_t changes = file.tempos.size() > 1 ? file.tempos.size() - 1 : 0;
    if (!timed)
        n += std::snprintf(msg + n, sizeof msg - size_t(n), "time-code file, the tempo stays %.0f BPM", double(bpm));
    else if (changes > 0)
        n += std::snprintf(msg + n, sizeof msg - size_t(n),
                           "the project tempo is the file's first, %.2f BPM%s; its %zu later tempo change%s placed the notes "
                           "but the project keeps one tempo",
                           double(bpm), clamped ? " (clamped)" : "", changes, changes == 1 ? "" : "s");
    else
        n += std::snprintf(msg + n, sizeof msg - size_t(n), "tempo %.2f BPM%s", double(bpm), clamped ? " (clamped)" : "");
    if (!file.timeSigs.empty() && n > 0 && size_t(n) < sizeof msg)
        std::snprintf(msg + n, sizeof msg - size_t(n), ", %d/%d", p.tsNum, p.tsDen);
    return {true, msg};
}

}  // namespace qd
