// Builders of test projects: tracks, samples, clips, and a text dump of an undo
// snapshot so that two states compare field by field.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/wav.h"

namespace qdtest {

// Adds `n` audio tracks named "<prefix>0" .. "<prefix>(n-1)"; their ids in order.
inline std::vector<int> addTracks(qd::App& app, int n, const std::string& prefix = "T") {
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(app.project.addTrack(prefix + std::to_string(i)));
    return ids;
}

// A mono 44100 Hz sample of `seconds` of a sine at `hz` in the pool.
inline int addToneSample(qd::App& app, double hz, double seconds, float amp = 0.4f) {
    qd::Sample s;
    s.name = "tone";
    s.rate = 44100;
    s.data = sineFrames(hz, 44100, size_t(seconds * 44100.0 + 0.5), 1, amp);
    return app.project.addSample(std::move(s));
}

// A silent mono sample of `seconds` at 8000 Hz.
inline int addSample(qd::App& app, const std::string& name, double seconds) {
    qd::Sample s;
    s.name = name;
    s.rate = 8000;
    s.data.assign(size_t(seconds * 8000.0 + 0.5), 0.0f);
    return app.project.addSample(std::move(s));
}

struct ClipSpec {
    float start = 0, length = 1, srcStart = 0, srcEnd = 1;
    bool reversed = false, pitchLock = false;
    float rate = 1, fadeIn = 0, fadeOut = 0;
    int fadeCurve = 0;
};

inline int addClip(qd::App& app, int trackId, int sampleId, const ClipSpec& s) {
    qd::Clip c;
    c.trackId = trackId;
    c.sampleId = sampleId;
    c.start = s.start;
    c.length = s.length;
    c.srcStart = s.srcStart;
    c.srcEnd = s.srcEnd;
    c.reversed = s.reversed;
    c.pitchLock = s.pitchLock;
    c.rate = s.pitchLock ? s.rate : (s.srcEnd - s.srcStart) / s.length;
    c.fadeIn = s.fadeIn;
    c.fadeOut = s.fadeOut;
    c.fadeCurve = s.fadeCurve;
    c.name = "clip";
    return app.project.addClip(c);
}

inline std::string dump(const qd::ProjectState& s) {
    std::string out;
    char b[512];
    std::snprintf(b, sizeof b, "bpm %.9g %d/%d loop %.9g %.9g %d\n", s.bpm, s.tsNum, s.tsDen, s.loopStart, s.loopEnd,
                  int(s.loopEnabled));
    out += b;
    for (const qd::SampleInfo& x : s.pool) {
        std::snprintf(b, sizeof b, "sample %d '%s' '%s' c%08X r%u f%.9g/%.9g\n", x.id, x.name.c_str(), x.path.c_str(),
                      x.color, x.rate, x.fadeInDefault, x.fadeOutDefault);
        out += b;
        if (x.bpm != 0) out += " tempo " + std::to_string(x.bpm) + "\n";
    }
    for (const qd::Track& t : s.tracks) {
        std::snprintf(b, sizeof b, "track %d '%s' k%d m%d s%d g%.9g c%08X i'%s' p%d tr%d syn %.9g %.9g %.9g %.9g fx%zu%s\n",
                      t.id, t.name.c_str(), t.kind, int(t.mute), int(t.solo), t.gain, t.color, t.instrument.c_str(),
                      t.program, t.transpose, t.synth.cutoff, t.synth.resonance, t.synth.attack, t.synth.release,
                      t.fx.chain.size(), t.fx.bypass ? " B" : "");
        out += b;
        for (int id : t.clipIds) out += " c" + std::to_string(id);
        out += "\n";
        for (const qd::Pattern& pt : t.patterns) out += " pattern " + std::to_string(pt.id) + " '" + pt.name + "'\n";
        for (const qd::MidiNote& n : t.notes) {
            std::snprintf(b, sizeof b, " note %d %d %.9g %.9g %.9g p%d\n", n.id, n.pitch, n.start, n.length, n.velocity,
                          n.pattern);
            out += b;
        }
        for (const qd::AutomationLane& l : t.automation) {
            out += " lane " + std::to_string(l.param);
            for (const auto& p : l.points) {
                std::snprintf(b, sizeof b, " %.9g:%.9g", p.t, p.v);
                out += b;
            }
            out += "\n";
        }
    }
    for (const qd::Clip& c : s.clips) {
        std::snprintf(b, sizeof b,
                      "clip %d s%d t%d %.9g+%.9g src %.9g..%.9g r%.9g pl%d g%.9g f%.9g/%.9g c%d rev%d col%08X '%s' '%s'\n",
                      c.id, c.sampleId, c.trackId, c.start, c.length, c.srcStart, c.srcEnd, c.rate, int(c.pitchLock),
                      c.gain, c.fadeIn, c.fadeOut, c.fadeCurve, int(c.reversed), c.color, c.name.c_str(), c.note.c_str());
        out += b;
        if (c.stretch != 1.0f || c.followTempo) {
            std::snprintf(b, sizeof b, " stretch %.9g follow%d\n", c.stretch, int(c.followTempo));
            out += b;
        }
    }
    for (const qd::MidiPatternClip& m : s.midiClips) {
        std::snprintf(b, sizeof b, "pat %d t%d %.9g+%.9g bars %.9g p%d\n", m.id, m.trackId, m.start, m.length,
                      m.lengthBars, m.pattern);
        out += b;
    }
    return out;
}

inline std::string dump(const qd::Project& p) { return dump(p.captureState()); }

// Clips of a track in start order.
inline std::vector<qd::Clip> clipsOn(const qd::App& app, int trackId) {
    std::vector<qd::Clip> v;
    for (const qd::Clip& c : app.project.clips)
        if (c.trackId == trackId) v.push_back(c);
    std::sort(v.begin(), v.end(), [](const qd::Clip& a, const qd::Clip& b) { return a.start < b.start; });
    return v;
}

}  // namespace qdtest
