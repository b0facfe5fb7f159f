#include "app/commands/pattern_commands.h"
#include "app/note_recording.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "app/app.h"
#include "doc/midi_edits.h"

namespace qd {

void setRecordArmed(App& app, bool armed) {
    app.recorder.armed = armed;
    // With an audio track armed, record starts the song from the playhead.
    if (armed && !app.playing && app.audioRec.armedTrack != 0 && app.audioRec.input.isOpen()) startTransport(app);
    updateNoteRecording(app);  // disarming while playing writes the take at once
    updateAudioRecording(app);
}

std::vector<MidiNote> takeNotes(const std::vector<LiveNoteEvent>& events, long endFrame, long loopEnd, int rate) {
    std::vector<MidiNote> notes;
    std::deque<size_t> open[128];  // notes waiting for their end, oldest first
    const double sr = std::max(rate, 1);
    auto finish = [&](size_t i, long end) {
        MidiNote& n = notes[i];
        const long start = std::lround(double(n.start) * sr);
        if (end <= start && loopEnd > start) end = loopEnd;  // ended after the loop jumped back
        n.length = float(double(std::max(end - start, 1L)) / sr);
    };
    for (const LiveNoteEvent& e : events) {
        const int key = e.key & 0x7F;
        if (e.velocity > 0) {
            MidiNote n;
            n.pitch = key;
            n.start = float(double(std::max(e.frame, 0L)) / sr);
            n.velocity = float(e.velocity) / 127.0f;
            n.length = 0;
            open[key].push_back(notes.size());
            notes.push_back(n);
        } else if (!open[key].empty()) {
            finish(open[key].front(), std::max(e.frame, 0L));
            open[key].pop_front();
        }
    }
    for (auto& q : open)
        for (size_t i : q) finish(i, endFrame);
    std::stable_sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    return notes;
}

bool writeRecordedNotes(App& app, int trackId, const std::vector<MidiNote>& notes) {
    if (notes.empty() || !midiTrack(app.project, trackId)) return false;
    const Project& p = app.project;
    const float bar = barSeconds(p.bpm, p.tsNum, p.tsDen);
    float first = notes.front().start, last = 0;
    for (const MidiNote& n : notes) last = std::max(last, n.start + n.length);
    app.doChange("Record notes", [&] {
        MidiPatternClip* inst = nullptr;
        for (MidiPatternClip& m : app.project.midiClips)
            if (m.trackId == trackId && m.start <= first && first < m.start + m.length) inst = &m;
        if (!inst) {
            MidiPatternClip m;
            m.trackId = trackId;
            m.pattern = editedPattern(app, trackId);
            m.start = bar > 0 ? std::floor(first / bar) * bar : first;
            m.length = std::max(bar > 0 ? std::ceil(last / bar) * bar - m.start : last - m.start, 0.05f);
            const int id = app.project.addMidiClip(m);
            inst = app.project.midiClipById(id);
        }
        if (!inst) return;
        if (inst->start + inst->length < last) {
            // Lengthened to the bar that holds the last note's end, so that every note plays.
            inst->length = bar > 0 ? std::ceil((last - inst->start) / bar) * bar : last - inst->start;
            if (bar > 0) inst->lengthBars = inst->length / bar;
        }
        const float at = inst->start;
        for (MidiNote n : notes) {
            n.id = 0;
            n.start -= at;
            n.pattern = inst->pattern;  // the pattern of the instance the take was played into
            app.project.addMidiNote(trackId, n);
        }
    });
    return true;
}

void updateNoteRecording(App& app) {
    NoteRecorder& r = app.recorder;
    Sequencer& seq = app.engine.seq;
    const bool want = r.armed && app.playing && app.auditionEnd < 0 && midiTrack(app.project, app.selectedMidiTrack);
    if (want && !r.capturing) {
        r.trackId = app.selectedMidiTrack;
        r.events.clear();
        for (LiveNoteEvent e; seq.captured.pop(e);) {}  // what came before the take is not in it
    }
    if (want != r.capturing) seq.capture.store(want, std::memory_order_release);
    if (want) r.capturing = true;
    // What the audio side captured (at a take's end: what was still in flight) joins the take.
    for (LiveNoteEvent e; seq.captured.pop(e);)
        if (r.capturing) r.events.push_back(e);
    if (want || !r.capturing) return;
    // The take ends.
    r.capturing = false;
    const int rate = seq.rate;
    const Project& p = app.project;
    const long end = std::max(frameAt(app.playhead, rate), r.events.empty() ? 0L : r.events.back().frame);
    const long loopEnd = p.loopEnabled && p.loopEnd > p.loopStart ? frameAt(p.loopEnd, rate) : 0;
    const std::vector<MidiNote> notes = takeNotes(r.events, end, loopEnd, rate);
    r.events.clear();
    if (writeRecordedNotes(app, r.trackId, notes))
        app.toast(notes.size() == 1 ? "Recorded 1 note" : "Recorded " + std::to_string(notes.size()) + " notes");
}

}  // namespace qd
