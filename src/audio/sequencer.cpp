#include "audio/sequencer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/denormals.h"

namespace qd {

namespace {

// Voices a track keeps room for while playing live: a full list drops its oldest note.
constexpr size_t kLiveVoices = 256;

}  // namespace

Sequencer::Sequencer() {
    trackBuf.assign(kSeqChunk, 0.0f);
    trackBufR.assign(kSeqChunk, 0.0f);
    spareR.assign(kSeqChunk, 0.0f);
}

Sequencer::~Sequencer() {
    delete pending.exchange(nullptr);
    delete current;
    collect();
}

void Sequencer::collect() {
    LivePlan* p = nullptr;
    while (retired.pop(p)) delete p;
}

void Sequencer::publish(const Project& project, const SoundFontSet& banks, const PlanOptions& options) {
    collect();
    auto live = std::make_unique<LivePlan>();
    live->plan = buildPlayPlan(project, banks, rate, options);
    const size_t n = live->plan.tracks.size();
    live->plays.resize(n);
    live->growth.resize(n);
    live->growthR.resize(n);
    live->fxR.resize(n);
    live->runs.resize(n);
    live->voices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const PlanTrack& t = live->plan.tracks[i];
        Shadow& sh = shadows[t.trackId];
        if (!sh.play) {
            // A new track: its state is made here, sized for the plan, before the audio thread sees it.
            sh.play = std::make_unique<TrackPlay>();
            sh.play->trackId = t.trackId;
            sh.play->fixedVoices = true;
            sh.play->bus.setFx(t.fx, rate);
            sh.play->busR.markRight();
            fxLineLengths(sh.play->bus, sh.lines);
            sh.runCap = std::max<size_t>(t.clips.size(), 16);
            sh.play->runs.reserve(sh.runCap);
            sh.voiceCap = std::max(t.maxVoices, kLiveVoices);
            sh.play->voices.reserve(sh.voiceCap);
        } else {
            live->growth[i] = fxGrowthBeyond(sh.lines, t.fx, rate);
            if (t.clips.size() > sh.runCap) {
                sh.runCap = t.clips.size() * 2;
                live->runs[i].reserve(sh.runCap);
            }
            if (t.maxVoices > sh.voiceCap) {
                sh.voiceCap = t.maxVoices * 2;
                live->voices[i].reserve(sh.voiceCap);
            }
        }
        // A stereo track's right channel runs the same chain on its own memories.
        if (t.stereo) {
            live->growthR[i] = fxGrowthBeyond(sh.linesR, t.fx, rate);
            live->fxR[i] = t.fx;
        }
        live->plays[i] = sh.play.get();
    }
    // A plan still waiting was never taken: what it grew must come with this one,
    // since the shadows count it as done. It is taken back before this one is
    // handed over, so the audio thread never sees a plan that is still changing.
    if (LivePlan* old = pending.exchange(nullptr, std::memory_order_acq_rel)) {
        LivePlan* now = live.get();
        for (size_t i = 0; i < old->plays.size(); ++i) {
            for (size_t j = 0; j < now->plays.size(); ++j) {
                if (now->plays[j] != old->plays[i]) continue;
                for (int s = 0; s < kFxLineCount; ++s) {
                    if (old->growth[i].lines[s].size() > now->growth[j].lines[s].size())
                        now->growth[j].lines[s].swap(old->growth[i].lines[s]);
                    if (old->growthR[i].lines[s].size() > now->growthR[j].lines[s].size())
                        now->growthR[j].lines[s].swap(old->growthR[i].lines[s]);
                }
                if (old->runs[i].capacity() > now->runs[j].capacity()) now->runs[j].swap(old->runs[i]);
                if (old->voices[i].capacity() > now->voices[j].capacity()) now->voices[j].swap(old->voices[i]);
            }
        }
        delete old;
    }
    pending.store(live.release(), std::memory_order_release);
    if (!threaded.load()) render(nullptr, 0);  // no audio thread: take it over now
}

void Sequencer::send(SeqCommand::Kind kind, long at) {
    collect();
    SeqCommand c{kind, at, ++sentSerial};
    // The queue holds 64 commands; the audio thread empties it every block.
    while (!commands.push(c)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!threaded.load()) render(nullptr, 0);
}

void Sequencer::play(long fromFrame) { send(SeqCommand::Play, fromFrame); }
void Sequencer::stop() { send(SeqCommand::Stop, 0); }
void Sequencer::seek(long at) { send(SeqCommand::Seek, at); }

void Sequencer::release() {
    ++releases;
    delete pending.exchange(nullptr);  // first, so that no plan can be taken after the release
    send(SeqCommand::Release, 0);
    // The audio thread lets go within a block; the GUI waits, never the callback.
    for (int i = 0; i < 2000 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (settled()) {
        collect();
        shadows.clear();  // no plan refers to them any more
    }
}

void Sequencer::seekAll(long at, bool join) {
    if (!current) return;
    const PlayPlan& p = current->plan;
    for (size_t i = 0; i < p.tracks.size(); ++i) seekTrack(*current->plays[i], p.tracks[i], at, join, p.rate);
}

namespace {

// Drops the notes the plan started; notes played live ring on.
void dropPlannedNotes(TrackPlay& tp) {
    tp.voices.erase(std::remove_if(tp.voices.begin(), tp.voices.end(),
                                   [](const NoteVoice& v) { return v.order != SIZE_MAX; }),
                    tp.voices.end());
}

}  // namespace

void Sequencer::apply(const SeqCommand& c) {
    const long was = playing ? frame : idle;
    switch (c.kind) {
        case SeqCommand::Play:
        case SeqCommand::Seek:
            if (current)
                for (TrackPlay* tp : current->plays) dropPlannedNotes(*tp);
            frame = std::max(0L, c.frame);
            playing = true;
            tailLeft = 0;
            moveLive(frame - was);
            seekAll(frame, true);
            break;
        case SeqCommand::Stop:
            playing = false;
            if (current) {
                for (TrackPlay* tp : current->plays) {
                    dropPlannedNotes(*tp);
                    tp->runs.clear();
                    tp->nextNote = SIZE_MAX;
                }
                tailLeft = current->plan.endFrame - current->plan.songEnd;
            }
            moveLive(idle - was);
            break;
        case SeqCommand::Release:
            if (current) {
                for (TrackPlay* tp : current->plays) {
                    tp->voices.clear();
                    tp->runs.clear();
                }
                retired.push(current);  // room was checked before the command was taken
                current = nullptr;
            }
            break;
    }
}

void Sequencer::adopt(LivePlan* next) {
    // Tracks of the old plan that the new one leaves out fall silent.
    if (current)
        for (TrackPlay* tp : current->plays)
            if (std::find(next->plays.begin(), next->plays.end(), tp) == next->plays.end()) {
                tp->voices.clear();
                tp->runs.clear();
            }
    const bool joined = current == nullptr;
    // Live notes held on a track that is no longer the live one are let go.
    if (TrackPlay* was = liveTrack();
        was && (next->plan.liveTrack < 0 || next->plays[size_t(next->plan.liveTrack)] != was))
        releaseLive(*was, playing ? frame : idle);
    PlayPlan& p = next->plan;
    for (size_t i = 0; i < p.tracks.size(); ++i) {
        TrackPlay& tp = *next->plays[i];
        PlanTrack& t = p.tracks[i];
        tp.bus.adopt(next->growth[i]);
        if (!(tp.bus.fx == t.fx)) std::swap(tp.bus.fx, t.fx);
        tp.bus.ensure(p.rate);  // lengths reached: nothing to allocate
        if (t.stereo) {
            tp.busR.adopt(next->growthR[i]);
            if (!(tp.busR.fx == next->fxR[i])) std::swap(tp.busR.fx, next->fxR[i]);
            tp.busR.ensure(p.rate);
        }
        if (next->runs[i].capacity() > tp.runs.capacity()) tp.runs.swap(next->runs[i]);
        if (next->voices[i].capacity() > tp.voices.capacity()) {
            std::vector<NoteVoice>& bigger = next->voices[i];
            bigger.assign(tp.voices.begin(), tp.voices.end());
            tp.voices.swap(bigger);
        }
        // Sounding notes follow the track's new knobs and automation from this block on.
        for (NoteVoice& v : tp.voices) {
            v.songLanes = t.voiceLanes ? &t.lanes : nullptr;
            if (!v.builtIn) continue;
            v.lanes = &t.automation;
            synthSetKnobs(v.synth, automatedKnobs(t.synth, t.automation, float(v.laneTime)));
            v.base = SynthParams{v.synth.cutoff, v.synth.resonance, v.synth.attack, v.synth.release};
        }
    }
    LivePlan* old = current;
    current = next;
    if (old) retired.push(old);  // room was checked before taking the plan
    if (playing) {
        seekAll(frame, joined);
    } else {
        // Stopped, nothing of the song starts (a track new to a ringing tail included).
        for (TrackPlay* tp : current->plays) {
            tp->runs.clear();
            tp->nextNote = SIZE_MAX;
        }
    }
}

void Sequencer::renderTrack(size_t i, long b0, long b1, float* out, float* outR) {
    const PlayPlan& p = current->plan;
    const PlanTrack& t = p.tracks[i];
    renderTrackFrames(*current->plays[i], t, p.rate, b0, b1, trackBuf.data(), trackBufR.data());
    mixTrackOutput(t, b0, trackBuf.data(), t.stereo ? trackBufR.data() : nullptr, out, outR, size_t(b1 - b0));
}

void Sequencer::renderSpan(long b0, long b1, float* out, float* outR) {
    for (size_t i = 0; i < current->plan.tracks.size(); ++i) renderTrack(i, b0, b1, out, outR);
}

void Sequencer::render(float* out, int frames, float* outRight) {
    // Without a right channel asked for, it is made in a spare buffer (of a chunk: renders go chunk by chunk).
    float* outR = outRight ? outRight : spareR.data();
    FlushDenormals flush;
    for (SeqCommand c; commands.peek(c);) {
        if (c.kind == SeqCommand::Release && current && retired.full()) break;  // next block, once the GUI has freed some
        commands.pop(c);
        apply(c);
        doneSerial.store(c.serial, std::memory_order_release);
    }
    if (!retired.full()) {
        if (LivePlan* next = pending.exchange(nullptr, std::memory_order_acq_rel)) adopt(next);
    }
    if (out) std::fill_n(out, std::max(frames, 0), 0.0f);
    if (out && outRight) std::fill_n(outRight, std::max(frames, 0), 0.0f);
    takeInput(out ? frames : 0);
    int done = 0;
    while (out && done < frames && current) {
        const PlayPlan& p = current->plan;
        long n = std::min<long>(frames - done, kSeqChunk);
        if (!outRight) std::fill_n(spareR.data(), n, 0.0f);
        if (playing) {
            long end = frame + n;
            if (p.loop && frame < p.loopEnd) end = std::min(end, p.loopEnd);
            const bool looping = p.loop && frame < p.loopEnd;
            if (!looping) end = std::min(end, std::max(p.endFrame, frame));
            playLive(done, done + int(end - frame), frame);
            if (end > frame) renderSpan(frame, end, out + done, outR + (outRight ? done : 0));
            done += int(end - frame);
            frame = end;
            if (looping && frame == p.loopEnd) {
                // Notes still ringing ring on over the jump, from where they are.
                const long back = p.loopStart - p.loopEnd;
                for (TrackPlay* tp : current->plays)
                    for (NoteVoice& v : tp->voices) v.k0 += back;
                seekAll(p.loopStart, true);
                frame = p.loopStart;
            } else if (!looping && frame >= p.endFrame) {
                playing = false;
                tailLeft = 0;
                moveLive(idle - frame);
                frame = std::min(frame, p.songEnd);
            }
        } else {
            // Stopped: the effects ring out, and notes played live sound on the live track.
            TrackPlay* live = liveTrack();
            const bool liveNow = live && (!live->voices.empty() || liveTail > 0 || eventNext < eventCount);
            if (tailLeft <= 0 && !liveNow) break;
            if (tailLeft > 0) n = std::min(n, tailLeft);
            playLive(done, done + int(n), idle);
            if (tailLeft > 0) {
                renderSpan(idle, idle + n, out + done, outR + (outRight ? done : 0));
            } else {
                renderTrack(size_t(p.liveTrack), idle, idle + n, out + done, outR + (outRight ? done : 0));
            }
            if (live) liveTail = live->voices.empty() ? std::max(0L, liveTail - n) : p.endFrame - p.songEnd;
            idle += n;
            done += int(n);
            tailLeft = std::max(0L, tailLeft - n);
        }
    }
    clockFrame.store(frame, std::memory_order_release);
    playingNow.store(playing, std::memory_order_release);
}

}  // namespace qd
