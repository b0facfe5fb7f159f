// Transport: advances the playhead each frame and starts the clips and notes it
// reaches; also pattern audition, sample preview, live gains and tempo changes.
#include <algorithm>
#include <chrono>
#include <bit>
#include <cmath>

#include "app/app.h"
#include "doc/clip_stretch.h"
#include "doc/midi_edits.h"

namespace qd {

double steadySeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now() - seconds(1);  // never 0
    return duration<double>(steady_clock::now() - origin).count();
}

void startTransport(App& app) {
    app.auditionEnd = -1;
    app.auditionTrack = app.auditionClip = 0;
    app.link.started = false;
    app.playing = true;
    syncTransport(app);  // the play command goes out now, not a frame later
}

void stopTransport(App& app) {
    app.auditionEnd = -1;
    app.auditionTrack = app.auditionClip = 0;
    app.playing = false;
    app.engine.stopPreviews();
    syncTransport(app);
}

void togglePlay(App& app) {
    if (app.playing) stopTransport(app);
    else startTransport(app);
}

namespace {

uint64_t mixIn(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// Hands the sequencer the arrangement when anything it plays has changed.
void publishIfChanged(App& app) {
    Sequencer& seq = app.engine.seq;
    const bool audition = app.auditionEnd >= 0;
    const SoundFontSet banks = app.engine.soundFontSet();
    if (const Track* t = app.project.trackById(app.link.gainTrack); !t || t->gain == app.link.gain)
        app.link.gainTrack = -1;  // the drag has reached the project (or its track is gone)
    if (const Track* t = app.project.trackById(app.link.panTrack); !t || t->pan == app.link.pan)
        app.link.panTrack = -1;
    uint64_t fp = playFingerprint(app.project);
    fp = mixIn(fp, bankFingerprint(banks));
    fp = mixIn(fp, audition ? uint64_t(uint32_t(app.auditionTrack)) << 32 | uint32_t(app.auditionClip) : 0);
    fp = mixIn(fp, audition ? uint64_t(frameAt(app.auditionEnd, seq.rate)) : 0);
    fp = mixIn(fp, uint64_t(uint32_t(app.link.gainTrack)) << 32 | uint32_t(std::bit_cast<uint32_t>(app.link.gain)));
    fp = mixIn(fp, uint64_t(uint32_t(app.link.panTrack)) << 32 | uint32_t(std::bit_cast<uint32_t>(app.link.pan)));
    fp = mixIn(fp, uint64_t(uint32_t(app.selectedMidiTrack)));
    fp = mixIn(fp, app.stretches.generation());  // a stretch made: its clips play it
    if (fp == app.link.fingerprint && seq.releases == app.link.releases) return;
    PlanOptions o;
    o.liveTrack = app.selectedMidiTrack;
    if (audition) {
        o.auditionTrack = app.auditionTrack;
        o.auditionInstance = app.auditionClip;
        o.endFrame = frameAt(app.auditionEnd, seq.rate);
    }
    o.gainTrack = app.link.gainTrack;
    o.gain = app.link.gain;
    o.panTrack = app.link.panTrack;
    o.pan = app.link.pan;
    o.stretched = [&app](const Sample& s, const Clip& c) { return app.stretches.lookup(s, c); };
    seq.publish(app.project, banks, o);
    app.link.fingerprint = fp;
    app.link.releases = seq.releases;
}

// Stretches are asked for as soon as an edit needs them, playing or not, so
// that playback starts with them made (asking again for one made or queued
// costs a lookup).
void requestStretches(App& app) {
    for (const Clip& c : app.project.clips)
        if (clipStretched(c))
            if (const Sample* s = app.project.sampleById(c.sampleId); s && !s->data.empty() && c.srcEnd > c.srcStart)
                app.stretches.lookup(*s, c);
}

// No audio thread (no sound device): the GUI renders the time that passed.
void pumpWithoutDevice(App& app, double now, bool stopped) {
    Sequencer& seq = app.engine.seq;
    if (seq.threaded.load()) return;
    // Stopped, no more than a quarter second is owed (the clock may not have run for long).
    if (stopped && (!(now - app.lastTick < 0.25) || now < app.lastTick)) app.lastTick = now - 0.25;
    const long frames = std::max(0L, std::lround((now - app.lastTick) * seq.rate));
    app.lastTick += double(frames) / seq.rate;
    app.engine.pump(frames);
}

}  // namespace

void syncTransport(App& app) {
    Sequencer& seq = app.engine.seq;
    seq.collect();
    seq.input.store(&app.midiInput.queue, std::memory_order_release);
    const double now = app.transportClock ? app.transportClock() : steadySeconds();
    if (!app.playing) {
        requestStretches(app);
        if (app.link.started) seq.stop();
        app.link.started = false;
        app.link.gainTrack = -1;
        app.link.panTrack = -1;
        // Notes played live sound through the selected MIDI track while stopped too.
        if (midiTrack(app.project, app.selectedMidiTrack)) {
            publishIfChanged(app);
            pumpWithoutDevice(app, now, true);
        }
        updateNoteRecording(app);
        updateAudioRecording(app);
        return;
    }
    if (!app.link.started) {
        if (app.auditionEnd < 0 && app.project.lengthSec() <= 0) {
            app.playing = false;  // nothing to play: stop where we are
            return;
        }
        publishIfChanged(app);
        seq.play(frameAt(app.playhead, seq.rate));
        app.link.started = true;
        app.link.playheadSeen = app.playhead;
        app.lastTick = now;
    } else {
        publishIfChanged(app);
        if (app.playhead != app.link.playheadSeen) seq.seek(frameAt(app.playhead, seq.rate));
    }
    pumpWithoutDevice(app, now, false);
    updateNoteRecording(app);
    updateAudioRecording(app);
    if (!seq.settled()) return;  // the clock still shows the time before our commands
    app.playhead = float(double(seq.clock()) / seq.rate);
    app.link.playheadSeen = app.playhead;
    if (!seq.isPlaying()) {
        app.playing = false;
        app.link.started = false;
        app.auditionEnd = -1;
        app.auditionTrack = app.auditionClip = 0;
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
        // Song lanes keep their place in bars, as pattern instances do.
        for (ParamLane& lane : t.lanes)
            for (LanePoint& p : lane.points) p.t *= ratio;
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
    retimeFollowingClips(app.project, old);
}

void auditionPattern(App& app, int trackId) {
    const Track* t = app.project.trackById(trackId);
    if (!t || t->kind != kTrackMidi) return;
    app.engine.stopPreviews();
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
    app.auditionEnd = std::max(0.5f, P) + app.playhead + 0.05f;
    app.link.started = false;
    app.playing = true;
    syncTransport(app);
    app.toast("Previewing pattern");
}

void preview(App& app, int sampleId) {
    const Sample* s = app.project.sampleById(sampleId);
    if (!s || s->data.empty()) return;
    app.engine.startOneShot(*s, 1.0, 0.8f);
}

void setTrackGainLive(App& app, int trackId, float gain) {
    app.link.gainTrack = trackId;
    app.link.gain = std::clamp(gain, 0.0f, 1.6f);
    std::map<int, float> gains;
    const bool solo = app.project.anySolo();
    for (const Track& t : app.project.tracks) gains[t.id] = Project::trackAudible(t, solo) ? t.gain : 0.0f;
    const Track* t = app.project.trackById(trackId);
    if (t && app.project.trackAudible(*t)) gains[trackId] = std::clamp(gain, 0.0f, 1.6f);
    app.engine.setTrackGains(gains);
}

void setTrackPanLive(App& app, int trackId, float pan) {
    app.link.panTrack = trackId;
    app.link.pan = std::clamp(pan, -1.0f, 1.0f);
}

}  // namespace qd
