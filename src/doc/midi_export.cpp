// The project's MIDI tracks as a format-1 .mid file.
#include <algorithm>
#include <cmath>

#include "doc/midi_programs.h"
#include "doc/midi_transfer.h"
#include "model/file_io.h"
#include "model/paths.h"

namespace qd {

MidiFile projectToMidi(const Project& p, const std::vector<const SoundFont*>& banks) {
    MidiFile f;
    f.format = 1;
    f.division = kMidiExportDivision;
    const double bpm = std::clamp(double(p.bpm), 20.0, 360.0);
    f.tempos.push_back({0, uint32_t(std::lround(60e6 / bpm))});
    f.timeSigs.push_back({0, std::clamp(p.tsNum, 1, 255), std::clamp(p.tsDen, 1, 64)});
    const double ticksPerSec = bpm / 60.0 * kMidiExportDivision;
    auto tick = [&](double sec) { return int64_t(std::llround(std::max(sec, 0.0) * ticksPerSec)); };

    f.tracks.emplace_back();  // the tempo track
    f.tracks.back().name = p.path.empty() ? std::string("Vandrel") : fileLeaf(p.path);
    int nextChannel = 0;
    for (const Track& t : p.tracks) {
        if (t.kind != kTrackMidi) continue;
        MidiFileTrack out;
        out.name = t.name;
        const GmProgram gm = gmProgramOf(t, banks);
        int ch = kGmDrumChannel;
        if (!gm.drums) {
            if (nextChannel == kGmDrumChannel) ++nextChannel;
            ch = nextChannel;
            nextChannel = (nextChannel + 1) % 16;
        }
        out.programs.push_back({0, ch, gm.program});
        for (const MidiPatternClip& inst : p.midiClips) {
            if (inst.trackId != t.id) continue;
            for (const MidiNote& n : t.notes) {
                if (n.pattern != inst.pattern || n.start >= inst.length) continue;  // as playback: an instance plays the notes starting inside it
                const double s = double(inst.start) + double(n.start);
                MidiFileNote fn;
                fn.channel = ch;
                fn.key = std::clamp(n.pitch + t.transpose, 0, 127);
                fn.velocity = std::clamp(int(std::lround(double(n.velocity) * 127.0)), 1, 127);
                fn.start = tick(s);
                fn.end = std::max(fn.start, tick(s + std::max(double(n.length), 0.0)));
                out.notes.push_back(fn);
            }
        }
        std::stable_sort(out.notes.begin(), out.notes.end(),
                         [](const MidiFileNote& a, const MidiFileNote& b) { return a.start < b.start; });
        for (const MidiFileNote& n : out.notes) out.endTick = std::max(out.endTick, n.end);
        f.tracks.push_back(std::move(out));
    }
    return f;
}

DocResult exportMidi(const Document& d, const std::string& path) {
    std::vector<const SoundFont*> banks;
    for (const auto& b : d.soundFonts) banks.push_back(b.get());
    const MidiFile f = projectToMidi(d.project, banks);
    if (f.tracks.size() < 2) return {false, "Export MIDI: the project has no MIDI tracks"};
    size_t notes = 0;
    for (const MidiFileTrack& t : f.tracks) notes += t.notes.size();
    const std::vector<uint8_t> bytes = midiWriteBytes(f);
    if (!writeFileAtomic(path, bytes.data(), bytes.size())) return {false, "Export MIDI failed: cannot write " + path};
    const size_t tracks = f.tracks.size() - 1;
    return {true, "Exported " + fileLeaf(path) + ": " + std::to_string(tracks) + " track" + (tracks == 1 ? "" : "s") +
                      ", " + std::to_string(notes) + " note" + (notes == 1 ? "" : "s")};
}

}  // namespace qd
