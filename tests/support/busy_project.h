// A project that exercises every part of the mix, for the render and playback tests.
#pragma once
#include <string>

#include "audio/fx/registry.h"
#include "model/project.h"
#include "support/wav.h"

namespace qdtest {

// Audio tracks with stretched, reversed and faded clips and every effect, a
// synthesizer track with automation and a delay tail: about 5 s of mix.
inline qd::Project busyProject() {
    using namespace qd;
    Project p;
    Sample s;
    s.rate = 44100;
    s.data = qdtest::sineFrames(330, 44100, 44100, 1, 0.5f);
    for (size_t i = 0; i < s.data.size(); i += 7) s.data[i] += 0.1f;  // some edges for the effects
    const int sid = p.addSample(s);
    for (int t = 0; t < 4; ++t) {
        const int tid = p.addTrack("A" + std::to_string(t));
        Track* tr = p.trackById(tid);
        tr->gain = 0.7f + 0.1f * float(t);
        for (int fx = 0; fx < kFxCount; ++fx)
            if ((fx + t) % 2 == 0) tr->fx.chain.push_back(fx);
        for (int k = 0; k < 5; ++k) {
            Clip c;
            c.sampleId = sid;
            c.trackId = tid;
            c.start = 0.37f * float(k) + 0.11f * float(t);
            c.length = 0.9f + 0.2f * float(k);
            c.srcStart = 0.05f;
            c.srcEnd = 0.95f;
            c.fadeIn = 0.1f;
            c.fadeOut = 0.2f;
            c.fadeCurve = k % 3;
            c.reversed = (k + t) % 3 == 0;
            c.gain = 0.8f;
            p.addClip(c);
        }
    }
    const int mid = p.addTrack("Synth");
    Track* m = p.trackById(mid);
    m->kind = kTrackMidi;
    m->instrument = "Class";
    m->program = 3;
    m->fx.chain = {kFxDelay, kFxChorus};
    m->fx.set("delay.time", 0.3f);
    m->fx.set("delay.feedback", 0.4f);
    m->automation.push_back(AutomationLane{0, {{0.0f, 0.2f}, {2.0f, 0.9f}}});
    for (int n = 0; n < 12; ++n) p.addMidiNote(mid, MidiNote{0, 48 + n * 3 % 17, 0.2f * float(n), 0.5f, 0.9f});
    MidiPatternClip inst;
    inst.trackId = mid;
    inst.start = 0.3f;
    inst.length = 3.0f;
    p.addMidiClip(inst);
    return p;
}

// Song lanes on every track of `p`: its volume and pan, a parameter of the
// first effect of its chain, and a MIDI track's cutoff or SoundFont gain;
// ramps, steps and held points over `seconds`.
inline void addEveryLane(qd::Project& p, float seconds) {
    using namespace qd;
    const char* fxKeys[] = {"reverb.size", "delay.mix", "bass.boost", "lofi.mix", "dist.drive", "speaker.mix", "chorus.mix"};
    int n = 0;
    for (Track& t : p.tracks) {
        const float s = seconds;
        t.lanes.push_back(ParamLane{"track.volume",
                                    {{0.0f, 0.2f, kCurveLinear}, {0.3f * s, 1.2f, kCurveHold}, {0.6f * s, 0.5f, kCurveLinear},
                                     {0.9f * s, 0.9f, kCurveLinear}}});
        t.lanes.push_back(ParamLane{"track.pan", {{0.1f * s, -0.8f, kCurveLinear}, {0.7f * s, 0.6f, kCurveLinear}}});
        if (!t.fx.chain.empty() && t.fx.chain[0] >= 0 && t.fx.chain[0] < 7)
            t.lanes.push_back(ParamLane{fxKeys[t.fx.chain[0]],
                                        {{0.05f * s, 0.1f, kCurveLinear}, {0.5f * s, 0.8f, kCurveHold}, {0.8f * s, 0.3f, kCurveLinear}}});
        for (int id : t.fx.chain)
            if (id == kFxDelay)  // the time sizes the line: it grows for the lane's longest
                t.lanes.push_back(ParamLane{"delay.time", {{0.2f * s, 0.2f, kCurveLinear}, {0.4f * s, 0.7f, kCurveLinear}}});
        if (t.kind == kTrackMidi)
            t.lanes.push_back(ParamLane{t.instrument == "Test" ? "sf.volume" : "synth.cutoff",
                                        {{0.0f, 0.9f, kCurveLinear}, {0.5f * s + 0.01f * float(n), 0.1f, kCurveLinear}}});
        ++n;
    }
}

}  // namespace qdtest
