// A project that exercises every part of the mix, for the render and playback tests.
#pragma once
#include <string>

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

}  // namespace qdtest
