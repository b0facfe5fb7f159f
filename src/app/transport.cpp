// Transport: advances the playhead each frame and starts the clips and notes it
// reaches; also pattern audition, sample preview, live gains and tempo changes.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app.h"

namespace qd {

double steadySeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now() - seconds(1);  // never 0
    return duration<double>(steady_clock::now() - origin).count();
}

namespace {

// The track's knobs with each automation lane evaluated at `t` (pattern-local seconds).
SynthParams automatedParams(const Track& t, float at) { return automatedKnobs(t.synth, t.automation, at); }

uint64_t noteKey(int instanceId, int noteId) { return (uint64_t(uint32_t(instanceId)) << 32) | uint32_t(noteId); }

}  // namespace

void startTransport(App& app) {
    app.auditionEnd = -1;
    app.auditionTrack = app.auditionClip = 0;
    app.lastTick = 0;
    app.forgetStartedVoices();
    app.playing = true;
}

void stopTransport(App& app) {
    app.auditionEnd = -1;
    app.auditionTrack = app.auditionClip = 0;
    app.playing = false;
    app.engine.stopAll();
}

void togglePlay(App& app) {
    if (app.playing) stopTransport(app);
    else startTransport(app);
}

bool stepTransportBounds(App& app) {
    const float L = app.project.lengthSec();
    if (app.project.loopEnabled && app.project.loopStart >= 0 && app.project.loopEnd > app.project.loopStart &&
        app.playhead >= app.project.loopEnd) {
        app.playhead = app.project.loopStart;
        app.forgetStartedVoices();
        return false;
    }
    if (L <= 0) {
        app.playing = false;
        return true;
    }
    if (app.playhead >= L + 0.05f) {
        app.playing = false;
        app.playhead = L;
        app.engine.stopAll();
        return true;
    }
    return false;
}

void syncTransport(App& app) {
    if (!app.playing) return;
    const double now = app.transportClock ? app.transportClock() : steadySeconds();
    const double previous = app.lastTick != 0 ? app.lastTick : now;
    app.lastTick = now;
    const float prev = app.playhead;
    app.playhead += float(now - previous);

    if (app.auditionEnd >= 0) {
        if (app.playhead >= app.auditionEnd) {
            app.playing = false;
            app.playhead = app.auditionEnd;
            app.auditionEnd = -1;
            app.auditionTrack = app.auditionClip = 0;
            app.engine.stopAll();
            return;
        }
    } else if (stepTransportBounds(app)) {
        return;
    }

    // Live knob values from automation, for notes that are already sounding.
    std::map<int, SynthParams> live;
    for (const Track& t : app.project.tracks) {
        if (t.kind != kTrackMidi || !isSynthPlugin(t.instrument.c_str())) continue;
        SynthParams p = t.synth;
        for (const MidiPatternClip& inst : app.project.midiClips)
            if (inst.trackId == t.id && inst.start <= app.playhead && app.playhead < inst.start + inst.length)
                p = automatedParams(t, app.playhead - inst.start);
        live[t.id] = p;
    }
    app.engine.setTrackSynthParams(live);

    const bool audition = app.auditionEnd >= 0;
    const bool solo = app.project.anySolo();
    for (const Track& t : app.project.tracks) {
        if (audition ? t.id != app.auditionTrack : !Project::trackAudible(t, solo)) continue;

        for (int clipId : t.clipIds) {
            const Clip* c = app.project.clipById(clipId);
            if (!c || !(c->start <= app.playhead && app.playhead < c->start + c->length)) continue;
            auto it = app.startedClips.find(clipId);
            if (it != app.startedClips.end() && it->second == double(c->start)) continue;
            app.startedClips[clipId] = c->start;
            const Sample* s = app.project.sampleById(c->sampleId);
            if (!s || s->data.empty()) continue;
            const double d = double(app.playhead) - double(c->start);
            double from = c->srcStart, to = c->srcEnd;
            if (c->reversed) to = c->srcEnd - c->rate * d;
            else from = c->srcStart + c->rate * d;
            app.engine.startClipSection(*s, from, to, c->rate, c->gain, c->fadeIn, c->fadeOut, c->length, d, t.id,
                                    c->reversed, c->fadeCurve);
        }

        if (t.kind != kTrackMidi || t.notes.empty()) continue;
        const bool builtIn = isSynthPlugin(t.instrument.c_str());
        const SoundFont* bank = app.engine.sf2.load();
        for (const MidiPatternClip& inst : app.project.midiClips) {
            if (inst.trackId != t.id || (audition && inst.id != app.auditionClip)) continue;
            for (const MidiNote& n : t.notes) {
                if (n.start >= inst.length) continue;
                const float ns = inst.start + n.start;
                const bool crossed = prev < ns && ns <= app.playhead;
                const bool sounding = ns <= prev && prev < ns + n.length;
                if (!crossed && !sounding) continue;
                if (!app.startedNotes.insert(noteKey(inst.id, n.id)).second) continue;
                const int key = t.transpose + n.pitch;
                const float o = prev - ns;
                float duration, offset;
                if (o < 0) {
                    duration = std::max(0.02f, n.length);
                    offset = 0;
                } else if (o <= n.length - 0.02f) {
                    duration = n.length;
                    offset = o;
                } else if (n.length - 0.02f > 0) {
                    duration = n.length;
                    offset = n.length - 0.02f;
                } else {
                    duration = 0.02f;
                    offset = 0;
                }
                if (builtIn)
                    app.engine.playSynthNote(t.id, t.instrument.c_str(), t.program, key, n.velocity, duration, offset,
                                         automatedParams(t, n.start));
                else if (bank)
                    app.engine.playSf2Note(t.id, *bank, t.program, key, n.velocity, duration, offset);
            }
        }
    }
}

void setTempo(App& app, float bpm) {
    bpm = std::clamp(bpm, 20.0f, 360.0f);
    const float old = app.project.bpm;
    if (std::fabs(bpm - old) < 0.0001f) return;
    const float ratio = std::max(old, 20.0f) / bpm;
    const float oldBar = barSeconds(old, app.project.tsNum, app.project.tsDen);
    app.project.bpm = bpm;
    const float newBar = barSeconds(bpm, app.project.tsNum, app.project.tsDen);
    for (Track& t : app.project.tracks) {
        if (t.kind != kTrackMidi) continue;
        for (MidiNote& n : t.notes) {
            n.start *= ratio;
            n.length *= ratio;
        }
        for (AutomationLane& lane : t.automation)
            for (AutomationPoint& p : lane.points) p.t *= ratio;
    }
    for (MidiPatternClip& inst : app.project.midiClips) {
        inst.start *= ratio;
        if (inst.lengthBars <= 0) inst.lengthBars = std::max(inst.length, 0.05f) / oldBar;
        inst.length = std::max(inst.lengthBars * newBar, 0.05f);
    }
}

void auditionPattern(App& app, int trackId) {
    const Track* t = app.project.trackById(trackId);
    if (!t || t->kind != kTrackMidi) return;
    app.engine.stopAll();
    if (t->notes.empty()) {
        app.toast("Pattern has no notes");
        return;
    }
    float P = 0;
    for (const MidiNote& n : t->notes) P = std::max(P, n.start + n.length);
    const float B = 60.0f / app.grid.bpm * float(app.grid.beatsPerBar);
    if (B > 0.1f) P = std::ceil(P / B) * B;

    const MidiPatternClip* inst = app.project.midiClipById(app.selectedPatternClip);
    if (!inst || inst->trackId != trackId) {
        inst = nullptr;
        for (const MidiPatternClip& c : app.project.midiClips)
            if (c.trackId == trackId) {
                inst = &c;
                break;
            }
    }
    app.auditionClip = inst ? inst->id : 0;
    app.playhead = inst ? inst->start : 0.0f;
    app.auditionTrack = trackId;
    app.lastTick = 0;
    app.auditionEnd = std::max(0.5f, P) + app.playhead + 0.05f;
    app.forgetStartedVoices();
    app.playing = true;
    app.toast("Previewing pattern");
}

void preview(App& app, int sampleId) {
    const Sample* s = app.project.sampleById(sampleId);
    if (!s || s->data.empty()) return;
    app.engine.startOneShot(*s, 1.0, 0.8f);
}

void setTrackGainLive(App& app, int trackId, float gain) {
    std::map<int, float> gains;
    const bool solo = app.project.anySolo();
    for (const Track& t : app.project.tracks) gains[t.id] = Project::trackAudible(t, solo) ? t.gain : 0.0f;
    const Track* t = app.project.trackById(trackId);
    if (t && app.project.trackAudible(*t)) gains[trackId] = std::clamp(gain, 0.0f, 1.6f);
    app.engine.setTrackGains(gains);
}

}  // namespace qd
