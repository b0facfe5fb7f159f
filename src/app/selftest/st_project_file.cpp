// Self-test sections: project file names and browser, package, MIDI round trip,
// legacy file, loop, colour and note.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/selftest/selftest.h"
#include "audio/sample_loader.h"
#include "model/file_io.h"
#include "model/zip.h"

namespace qd {

namespace {

bool fileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

bool contains(const std::vector<std::string>& v, const char* s) {
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

// A mono 16-bit 44100 Hz WAV: the 44-byte header and `frames` values of a 220 Hz tone.
std::vector<uint8_t> wav16(size_t frames) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    uint32_t data = uint32_t(frames * 2);
    tag("RIFF");
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (size_t i = 0; i < frames; ++i) put(uint32_t(int16_t(std::lrint(8000.0 * std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0)))), 2);
    return b;
}

int memorySample(App& app, const char* name, size_t values) {
    Sample s;
    s.name = name;
    s.rate = kPoolRate;
    s.data.assign(values, 0.1f);
    Sample::buildMips(s);
    return app.project.addSample(std::move(s));
}

}  // namespace

void selfTestProjectNames(App& app, SelfCheck& check) {
    std::string base = check.path("qd_project_extension");
    bool saved = app.saveProjectPath(base);
    check(saved && fileExists(base + ".qdmp"), "project save adds the .qdmp extension when omitted");

    FileDialogState dlg;
    dlg.begin(false, "Open Project", "*.*", (base + ".qdmp").c_str());
    check(dlg.dir == check.dir && contains(dlg.files, "qd_project_extension.qdmp"),
          "open dialog lists project files from an initial file path's folder");
    std::string other = check.path("qd_project_visible.any");
    writeFileAtomic(other, "x", 1);
    dlg.pumpList();
    check(contains(dlg.files, "qd_project_visible.any"), "open dialog shows files with unrecognized project extensions");
    std::remove(other.c_str());
    std::remove((base + ".qdmp").c_str());

    check(extOf("/tmp/folder.with.dot/song").empty(), "file extension detection ignores dots in parent folders");
}

void selfTestPackage(App& app, SelfCheck& check) {
    Project keep = app.project;
    app.newProject();
    const std::string src = check.path("qd_pkg_src.wav");
    const std::vector<uint8_t> wav = wav16(8000);
    Sample s;
    char err[256];
    bool loaded = writeFileAtomic(src, wav.data(), wav.size()) && loadAudioFile(src.c_str(), s, err, sizeof err);
    if (loaded) {
        int sid = app.project.addSample(std::move(s));
        Clip c;
        c.sampleId = sid;
        c.trackId = app.project.tracks.at(0).id;
        c.start = 0.5f;
        c.srcEnd = c.length = float(app.project.sampleById(sid)->durationSec());
        app.project.addClip(c);
    }

    const std::string out = check.path("qd_pkg_out");
    check(loaded && app.exportPackagePath(out), "package exports");
    check(fileExists(out + ".vdp"), "package export adds the .vdp extension when omitted");
    std::vector<ZipEntry> entries;
    bool read = zipRead(out + ".vdp", entries);
    check(read, "package zip reads back");
    bool hasProject = false, hasSample = false;
    for (const ZipEntry& e : entries) {
        if (e.name.size() > 5 && e.name.compare(e.name.size() - 5, 5, ".qdmp") == 0 && !e.data.empty()) hasProject = true;
        if (e.name.find("samples/") != std::string::npos && !e.data.empty()) hasSample = true;
    }
    check(hasProject, "package contains project file");
    check(hasSample, "package contains sample data");

    bool opened = app.openPackagePath(out + ".vdp");
    const Project& p = app.project;
    check(opened && p.samples.size() == 1 && !p.samples[0].data.empty() && !p.tracks.empty() && !p.clips.empty(),
          "package opens");
    Sample again;
    check(opened && !p.samples.empty() && loadAudioFile(p.samples[0].path.c_str(), again, err, sizeof err) &&
              !again.data.empty(),
          "package sample wav decodes");
    std::remove(src.c_str());
    std::remove((out + ".vdp").c_str());

    app.engine.stopAll();
    app.project = std::move(keep);
    app.history.clear();
}

void selfTestMidiRoundTrip(App& app, SelfCheck& check) {
    // The MIDI track of the previous section, or a fresh one like it.
    int track = 0;
    for (const Track& t : app.project.tracks)
        if (t.kind == kTrackMidi && t.name == "Midi Lead") track = t.id;
    if (!track) {
        track = addMidiTrack(app, "Midi Lead");
        setTrackInstrument(app, track, "Dazar", 0);
        setTrackTranspose(app, track, 7);
        addPianoNote(app, track, 60, 0.125f, 0.25f, 0.8f);
    }
    Track* t = app.project.trackById(track);
    if (!t) {
        check(false, "midi track survives round-trip");
        return;
    }
    t->synth = {0.42f, 0.17f, 0.05f, 0.3f};
    t->automation.clear();
    t->automation.push_back({0, {{0.0f, 0.0f}, {1.0f, 1.0f}}});
    MidiNote note{};
    for (const MidiNote& n : t->notes)
        if (std::fabs(n.start - 0.125f) < 1e-6f) note = n;
    MidiPatternClip instance{};
    for (const MidiPatternClip& m : app.project.midiClips)
        if (m.trackId == track) {
            instance = m;
            break;
        }

    const std::string path = check.path("qd_midi_proj.qdmp");
    bool ok = app.saveProjectPath(path) && app.openProjectPath(path);
    check(ok, "midi project text reopens");
    const Track* r = app.project.trackById(track);
    check(r && r->kind == kTrackMidi, "midi track survives round-trip");
    check(r && r->instrument == "Dazar" && r->program == 0, "midi instrument round-trips");
    check(r && r->transpose == 7, "midi transpose round-trips");
    const AutomationLane* lane = r && !r->automation.empty() ? &r->automation[0] : nullptr;
    check(lane && lane->points.size() == 2 && std::fabs(lane->valueAt(0.5f, 0) - 0.5f) < 1e-4f,
          "piano automation points round-trip and interpolate");
    check(r && std::fabs(r->synth.cutoff - 0.42f) < 1e-4f && std::fabs(r->synth.resonance - 0.17f) < 1e-4f &&
              std::fabs(r->synth.attack - 0.05f) < 1e-4f && std::fabs(r->synth.release - 0.3f) < 1e-4f,
          "synth knobs round-trip");
    const MidiPatternClip* m = app.project.midiClipById(instance.id);
    check(instance.id && m && m->trackId == track && std::fabs(m->start - instance.start) < 1e-4f &&
              std::fabs(m->lengthBars - instance.lengthBars) < 1e-4f,
          "pattern instance arrangement placement round-trips");
    const MidiNote* n = r && note.id ? r->noteById(note.id) : nullptr;
    check(n != nullptr, "midi note survives round-trip");
    check(n && std::fabs(n->start - 0.125f) < 1e-4f, "midi note start round-trips");
    check(n && std::fabs(n->length - 0.25f) < 1e-4f, "midi note length round-trips");
    check(n && std::fabs(n->velocity - 0.8f) < 1e-3f, "midi note velocity round-trips");
    check(n && n->id == note.id, "midi note id preserved");
    std::remove(path.c_str());
}

void selfTestLegacyFile(App& app, SelfCheck& check) {
    const std::string path = check.path("qd_legacy_midi_proj.qdmp");
    const char* text =
        "VANDREL_PROJECT 1\ntrack 1 \"Legacy\" 0 0 1.000 00000000 midi \"Dazar\" 0 0\n"
        "note 1 2 60 1.250000 0.250000 0.800\n";
    bool ok = writeFileAtomic(path, text, std::strlen(text)) && app.openProjectPath(path);
    bool instance = false;
    for (const MidiPatternClip& m : app.project.midiClips)
        if (m.trackId == 1 && std::fabs(m.start - 1.25f) < 1e-4f) instance = true;
    check(ok && instance, "legacy MIDI projects gain a compatible default pattern instance");
    std::remove(path.c_str());
}

void selfTestLoop(App& app, SelfCheck& check) {
    app.newProject();  // the lane alone decides where the arrangement ends
    int sample = memorySample(app, "loop-lane-src", 88200);
    check(sample >= 1, "v8 loop lane allocates a sample");
    int track = app.project.addTrack("loop-lane");
    Clip c;
    c.sampleId = sample;
    c.trackId = track;
    c.start = 0;
    c.length = c.srcEnd = 2.0f;
    int clip = app.project.addClip(c);
    check(clip >= 1, "v8 loop lane allocates a clip");
    check(app.project.lengthSec() > 1.25f, "v8 loop lane provides a bar of length");
    app.project.loopStart = 1.0f;
    app.project.loopEnd = 1.5f;
    app.project.loopEnabled = false;

    const std::string path = check.path("qd_v8_loop.qdmp");
    bool ok = app.saveProjectPath(path) && app.openProjectPath(path);
    check(ok, "v8 loop project reopens");
    check(std::fabs(app.project.loopStart - 1.0f) < 1e-4f, "v8 loopStart round-trips");
    check(std::fabs(app.project.loopEnd - 1.5f) < 1e-4f, "v8 loopEnd round-trips");
    check(!app.project.loopEnabled, "v8 loopEn round-trips (off)");
    std::remove(path.c_str());

    // The loop as the audio side plays it: a sequencer of our own, rendered here.
    app.project.loopEnabled = true;
    {
        Sequencer seq;
        seq.publish(app.project, nullptr);
        seq.play(frameAt(1.48, seq.rate));
        std::vector<float> out(size_t(seq.rate / 10));
        seq.render(out.data(), int(out.size()));
        check(seq.isPlaying(), "v8 transport keeps playing through loop wrap");
        check(std::labs(seq.clock() - frameAt(1.08, seq.rate)) <= 1, "v8 playhead wraps to loopStart");
    }
    app.project.loopEnabled = false;
    {
        Sequencer seq;
        seq.publish(app.project, nullptr);
        seq.play(frameAt(app.project.lengthSec() - 0.01, seq.rate));
        std::vector<float> out(size_t(seq.rate));
        seq.render(out.data(), int(out.size()));
        check(!seq.isPlaying(), "v8 transport halts outside loop at lane end");
    }
}

void selfTestColorNote(App& app, SelfCheck& check) {
    int sample = memorySample(app, "color-src", 2205);
    check(sample >= 1, "v8 color sample allocated");
    int track = app.project.addTrack("color-lane");
    Clip c;
    c.sampleId = sample;
    c.trackId = track;
    c.length = c.srcEnd = 0.05f;
    c.color = 0xFF43A047;
    c.note = "kick - hit 3";
    int clip = app.project.addClip(c);
    check(clip >= 1, "v8 color clip allocated");

    const std::string path = check.path("qd_v8_color.qdmp");
    bool ok = app.saveProjectPath(path) && app.openProjectPath(path);
    check(ok, "v8 color project reopens");
    const Clip* r = app.project.clipById(clip);
    check(r != nullptr, "v8 color clip survives round-trip");
    check(r && r->color == 0xFF43A047u, "v8 clip color round-trips");
    check(r && r->note == "kick - hit 3", "v8 clip note round-trips");
    std::remove(path.c_str());
}

}  // namespace qd
