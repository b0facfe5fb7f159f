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

void App::startTransport() {
    auditionEnd = -1;
    auditionTrack = auditionClip = 0;
    lastTick = 0;
    forgetStartedVoices();
    playing = true;
}

void App::stopTransport() {
    auditionEnd = -1;
    auditionTrack = auditionClip = 0;
    playing = false;
    engine.stopAll();
}

void App::togglePlay() {
    if (playing) stopTransport();
    else startTransport();
}

bool App::stepTransportBounds() {
    const float L = project.lengthSec();
    if (project.loopEnabled && project.loopStart >= 0 && project.loopEnd > project.loopStart &&
        playhead >= project.loopEnd) {
        playhead = project.loopStart;
        forgetStartedVoices();
        return false;
    }
    if (L <= 0) {
        playing = false;
        return true;
    }
    if (playhead >= L + 0.05f) {
        playing = false;
        playhead = L;
        engine.stopAll();
        return true;
    }
    return false;
}

void App::syncTransport() {
    if (!playing) return;
    const double now = transportClock ? transportClock() : steadySeconds();
    const double previous = lastTick != 0 ? lastTick : now;
    lastTick = now;
    const float prev = playhead;
    playhead += float(now - previous);

    if (auditionEnd >= 0) {
        if (playhead >= auditionEnd) {
            playing = false;
            playhead = auditionEnd;
            auditionEnd = -1;
            auditionTrack = auditionClip = 0;
            engine.stopAll();
            return;
        }
    } else if (stepTransportBounds()) {
        return;
    }

    // Live knob values from automation, for notes that are already sounding.
    std::map<int, SynthParams> live;
    for (const Track& t : project.tracks) {
        if (t.kind != kTrackMidi || !isSynthPlugin(t.instrument.c_str())) continue;
        SynthParams p = t.synth;
        for (const MidiPatternClip& inst : project.midiClips)
            if (inst.trackId == t.id && inst.start <= playhead && playhead < inst.start + inst.length)
                p = automatedParams(t, playhead - inst.start);
        live[t.id] = p;
    }
    engine.setTrackSynthParams(live);

    const bool audition = auditionEnd >= 0;
    const bool solo = project.anySolo();
    for (const Track& t : project.tracks) {
        if (audition ? t.id != auditionTrack : !Project::trackAudible(t, solo)) continue;

        for (int clipId : t.clipIds) {
            const Clip* c = project.clipById(clipId);
            if (!c || !(c->start <= playhead && playhead < c->start + c->length)) continue;
            auto it = startedClips.find(clipId);
            if (it != startedClips.end() && it->second == double(c->start)) continue;
            startedClips[clipId] = c->start;
            const Sample* s = project.sampleById(c->sampleId);
            if (!s || s->data.empty()) continue;
            const double d = double(playhead) - double(c->start);
            double from = c->srcStart, to = c->srcEnd;
            if (c->reversed) to = c->srcEnd - c->rate * d;
            else from = c->srcStart + c->rate * d;
            engine.startClipSection(*s, from, to, c->rate, c->gain, c->fadeIn, c->fadeOut, c->length, d, t.id,
                                    c->reversed, c->fadeCurve);
        }

        if (t.kind != kTrackMidi || t.notes.empty()) continue;
        const bool builtIn = isSynthPlugin(t.instrument.c_str());
        const SoundFont* bank = engine.sf2.load();
        for (const MidiPatternClip& inst : project.midiClips) {
            if (inst.trackId != t.id || (audition && inst.id != auditionClip)) continue;
            for (const MidiNote& n : t.notes) {
                if (n.start >= inst.length) continue;
                const float ns = inst.start + n.start;
                const bool crossed = prev < ns && ns <= playhead;
                const bool sounding = ns <= prev && prev < ns + n.length;
                if (!crossed && !sounding) continue;
                if (!startedNotes.insert(noteKey(inst.id, n.id)).second) continue;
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
                    engine.playSynthNote(t.id, t.instrument.c_str(), t.program, key, n.velocity, duration, offset,
                                         automatedParams(t, n.start));
                else if (bank)
                    engine.playSf2Note(t.id, *bank, t.program, key, n.velocity, duration, offset);
            }
        }
    }
}

void App::setTempo(float bpm) {
    bpm = std::clamp(bpm, 20.0f, 360.0f);
    const float old = project.bpm;
    if (std::fabs(bpm - old) < 0.0001f) return;
    const float ratio = std::max(old, 20.0f) / bpm;
    const float oldBar = barSeconds(old, project.tsNum, project.tsDen);
    project.bpm = bpm;
    const float newBar = barSeconds(bpm, project.tsNum, project.tsDen);
    for (Track& t : project.tracks) {
        if (t.kind != kTrackMidi) continue;
        for (MidiNote& n : t.notes) {
            n.start *= ratio;
            n.length *= ratio;
        }
        for (AutomationLane& lane : t.automation)
            for (AutomationPoint& p : lane.points) p.t *= ratio;
    }
    for (MidiPatternClip& inst : project.midiClips) {
        inst.start *= ratio;
        if (inst.lengthBars <= 0) inst.lengthBars = std::max(inst.length, 0.05f) / oldBar;
        inst.length = std::max(inst.lengthBars * newBar, 0.05f);
    }
}

void App::auditionPattern(int trackId) {
    const Track* t = project.trackById(trackId);
    if (!t || t->kind != kTrackMidi) return;
    engine.stopAll();
    if (t->notes.empty()) {
        toast("Pattern has no notes");
        return;
    }
    float P = 0;
    for (const MidiNote& n : t->notes) P = std::max(P, n.start + n.length);
    const float B = 60.0f / grid.bpm * float(grid.beatsPerBar);
    if (B > 0.1f) P = std::ceil(P / B) * B;

    const MidiPatternClip* inst = project.midiClipById(selectedPatternClip);
    if (!inst || inst->trackId != trackId) {
        inst = nullptr;
        for (const MidiPatternClip& c : project.midiClips)
            if (c.trackId == trackId) {
                inst = &c;
                break;
            }
    }
    auditionClip = inst ? inst->id : 0;
    playhead = inst ? inst->start : 0.0f;
    auditionTrack = trackId;
    lastTick = 0;
    auditionEnd = std::max(0.5f, P) + playhead + 0.05f;
    forgetStartedVoices();
    playing = true;
    toast("Previewing pattern");
}

void App::preview(int sampleId) {
    const Sample* s = project.sampleById(sampleId);
    if (!s || s->data.empty()) return;
    engine.startOneShot(*s, 1.0, 0.8f);
}

void App::setTrackGainLive(int trackId, float gain) {
    std::map<int, float> gains;
    const bool solo = project.anySolo();
    for (const Track& t : project.tracks) gains[t.id] = Project::trackAudible(t, solo) ? t.gain : 0.0f;
    const Track* t = project.trackById(trackId);
    if (t && project.trackAudible(*t)) gains[trackId] = std::clamp(gain, 0.0f, 1.6f);
    engine.setTrackGains(gains);
}

}  // namespace qd
