// Self-test sections: sample pool, paste, MIDI, clip editing, effect drag.
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/selftest/selftest.h"
#include "export/mixdown_file.h"
#include "doc/fx_chain.h"
#include "audio/sample_loader.h"
#include "export/encoders.h"

namespace qd {

namespace {

// Sections 8 and 9 work on top of the mixdown project of section 3, which later
// sections render again; they put it back when done.
struct KeepProject {
    App& app;
    Project saved;
    bool snap;
    explicit KeepProject(App& a) : app(a), saved(a.project), snap(a.canvas.snapEnabled) { app.canvas.snapEnabled = false; }
    ~KeepProject() {
        app.engine.stopAll();
        app.project = std::move(saved);
        app.history.clear();
        app.selectedClips.clear();
        app.clipClipboard.clear();
        app.patternClipboard.clear();
        app.sampleClipboard = 0;
        app.forgetStartedVoices();
        app.canvas.snapEnabled = snap;
    }
};

int silentSample(App& app, const char* name, size_t values, uint32_t rate) {
    Sample s;
    s.name = name;
    s.rate = rate;
    s.data.assign(values, 0.0f);
    return app.project.addSample(std::move(s));
}

const Clip* clipOn(const App& app, int trackId, float start) {
    for (const Clip& c : app.project.clips)
        if (c.trackId == trackId && std::fabs(c.start - start) < 1e-4f) return &c;
    return nullptr;
}

}  // namespace

void selfTestSamplePool(App& app, SelfCheck& check) {
    KeepProject keep(app);
    int track = app.project.addTrack("S0");
    size_t pool = app.project.samples.size();
    int a = silentSample(app, "pool-a", 8000, 8000);
    check(a >= 1, "addSample assigns id");
    int b = silentSample(app, "pool-b", 8000, 8000);
    check(b >= 1 && b != a, "addSample fresh id for new sample");
    Sample again;
    again.id = a;
    again.name = "pool-a";
    again.rate = 8000;
    again.data.assign(8000, 0.0f);
    check(app.project.addSample(std::move(again)) == a, "addSample upserts same id");
    check(app.project.samples.size() == pool + 2, "addSample keeps pool size");

    size_t onTrack = app.project.trackById(track)->clipIds.size();
    size_t clips = app.project.clips.size();
    int id = insertSampleAt(app, a, track, 0.5);
    check(id >= 1, "insertSampleAt returns clip id");
    check(app.project.trackById(track)->clipIds.size() == onTrack + 1, "insertSampleAt registers clip in track (visible)");
    check(app.project.clips.size() == clips + 1, "insertSampleAt adds exactly one clip");
    const Clip* c = app.project.clipById(id);
    check(c && c->sampleId == a && std::fabs(c->start - 0.5f) < 1e-6f, "inserted clip has sample + cursor position");
}

void selfTestPaste(App& app, SelfCheck& check) {
    KeepProject keep(app);
    // A 2 s sample pasted at 1.5 s where a clip covers 1..3 s.
    int two = silentSample(app, "paste-2s", 16000, 8000);
    int lane = app.project.addTrack("Sample paste");
    int laneIndex = trackIndexFromId(app, lane);
    insertSampleAt(app, two, lane, 1.0);
    app.sampleClipboard = two;
    pasteAt(app, 1.5f, laneIndex, false);
    check(clipOn(app, lane, 3.0f) != nullptr,
          "pasting a sample at an occupied time starts after the existing clip");

    int copied = insertSampleAt(app, two, lane, 5.0);
    setClipSelection(app, copied);
    copySelection(app);
    pasteAt(app, 8.0f, laneIndex, false);
    const Clip* pasted = clipOn(app, lane, 8.0f);
    int pastedId = pasted ? pasted->id : 0;
    if (pasted) app.project.clipById(pastedId)->start = 11.0f;  // moved as a drag would
    const Clip* original = app.project.clipById(copied);
    check(pastedId > 0 && pastedId != copied && original && std::fabs(original->start - 5.0f) < 1e-6f,
          "pasted sample clip gets an independent id and moves independently");

    int doomed = silentSample(app, "paste-doomed", 8000, 8000);
    int doomedClip = insertSampleAt(app, doomed, lane, 4.0);
    deleteSample(app, doomed);
    check(!app.project.sampleById(doomed) && !app.project.clipById(doomedClip),
          "deleting a sample also removes clips that reference it");

    int source = app.project.addTrack("Source");
    int sink = app.project.addTrack("Sink");
    int one = silentSample(app, "paste-1s", 8000, 8000);
    int src = insertSampleAt(app, one, source, 0.0);
    setClipSelection(app, src);
    copySelection(app);
    size_t before = app.project.clips.size();
    pasteAt(app, 4.0f, -1, false);
    check(app.project.clips.size() == before + 1, "paste inserts one clip");
    const Clip& last = app.project.clips.back();
    check(last.trackId == source, "paste prefers source track");
    check(std::fabs(last.start - 4.0f) < 1e-6f, "paste lands at cursor time");

    // A quarter-second sample pasted at 0.25 s where a clip covers 0..0.5 s.
    int half = silentSample(app, "paste-half", 4000, 8000);
    int quarter = silentSample(app, "paste-quarter", 2000, 8000);
    insertSampleAt(app, half, sink, 0.0);
    app.selectedClips.clear();
    copySelection(app);  // empties the clip clipboard so the sample is pasted
    app.sampleClipboard = quarter;
    pasteAt(app, 0.25f, trackIndexFromId(app, sink), false);
    check(clipOn(app, sink, 0.5f) != nullptr, "pasted sample moves after an existing clip instead of overlapping it");
}

void selfTestMidi(App& app, SelfCheck& check) {
    app.engine.stopAll();
    app.project.clear();
    app.history.clear();
    app.selectedClips.clear();
    app.prSelection.clear();
    app.midiClipboard.clear();
    app.forgetStartedVoices();
    const bool snap = app.canvas.snapEnabled;
    app.canvas.snapEnabled = false;

    int track = addMidiTrack(app, "Midi Lead");
    setTrackInstrument(app, track, "Dazar", 0);
    setTrackTranspose(app, track, 7);
    int first = addPianoNote(app, track, 53, 0.125f, 0.25f, 0.8f);
    addPianoNote(app, track, 53, 0.5f, 0.25f, 0.7f);
    check(app.project.hasMidiNotes(), "project reports MIDI notes");
    check(first >= 1, "midi note ids allocated");

    // The pattern alone, rendered offline: two notes sounding as C4 (53 + transpose 7).
    const std::string mixPath = check.path("qd_midi_mix.wav");
    MixdownOptions opts;
    char msg[256] = "";
    bool rendered = renderMixdown(app.engine, app.project, mixPath.c_str(), opts, nullptr, nullptr, msg, sizeof msg);
    check(rendered, "midi-only mixdown renders");
    Sample mix;
    char err[256];
    bool decoded = rendered && loadAudioFile(mixPath.c_str(), mix, err, sizeof err) && !mix.data.empty();
    check(decoded, "midi mixdown decodes");
    check(decoded && mix.data.size() > 16000, "midi mixdown decode");
    if (decoded && mix.data.size() > 16000) {
        int crossings = risingZeroCrossings(mix.data.data(), mix.data.size());
        check(crossings >= 15 && crossings <= 220, "midi mixdown keeps C4-ish pitch (crossings)");
        double sum = 0;
        for (size_t i = 0; i < 16000; ++i) sum += double(mix.data[i]) * mix.data[i];
        check(std::sqrt(sum / 16000.0) > 0.005, "midi mixdown keeps note energy");
    }
    std::remove(mixPath.c_str());

    const Track* t = app.project.trackById(track);
    int instance = 0;
    for (const MidiPatternClip& m : app.project.midiClips)
        if (m.trackId == track) instance = m.id;
    app.selectedPatternClip = instance;
    app.rangeActive = true;
    app.rangeTrackId = track;
    app.rangeStart = 0;
    app.rangeEnd = 0.25f;
    app.prSelection = {first};
    copyArrangementMidiSelection(app);
    check(app.midiClipboard.size() == 1 && std::fabs(app.midiClipboard[0].start - 0.125f) < 1e-6f,
          "arrangement MIDI range copies notes relative to selected cell");
    size_t notes = t ? t->notes.size() : 0;
    pasteArrangementMidi(app, 1.0f);
    t = app.project.trackById(track);
    check(t && t->notes.size() == notes + 1, "arrangement paste inserts copied MIDI note");
    check(t && !t->notes.empty() && std::fabs(t->notes.back().start - 1.125f) < 1e-6f,
          "arrangement MIDI paste aligns to selected cell");

    int second = addMidiPatternInstance(app, track, 8.0f);
    const MidiPatternClip* a = app.project.midiClipById(instance);
    check(second > 0 && second != instance && a && a->start == 0.0f, "pattern instances have independent placement");
    if (MidiPatternClip* b = app.project.midiClipById(second)) b->start = 9.0f;
    a = app.project.midiClipById(instance);
    check(a && a->start == 0.0f, "moving a pattern instance leaves the source instance in place");

    // Tempo changes keep every MIDI position where it stands in bars and beats.
    if (Track* tr = app.project.trackById(track)) {
        AutomationLane lane;
        lane.param = 0;
        lane.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        tr->automation.push_back(lane);
    }
    auto beatsOf = [&](float seconds) { return seconds * app.project.bpm / 60.0f; };
    auto snapshot = [&] {
        std::vector<float> beats;
        for (const Track& tr : app.project.tracks)
            if (tr.id == track) {
                for (const MidiNote& n : tr.notes) beats.insert(beats.end(), {beatsOf(n.start), beatsOf(n.length)});
                for (const AutomationLane& l : tr.automation)
                    for (const AutomationPoint& pt : l.points) beats.push_back(beatsOf(pt.t));
            }
        for (const MidiPatternClip& m : app.project.midiClips) beats.insert(beats.end(), {beatsOf(m.start), beatsOf(m.length)});
        return beats;
    };
    auto seconds = [&] {
        std::vector<float> out;
        for (const Track& tr : app.project.tracks)
            for (const MidiNote& n : tr.notes) out.insert(out.end(), {n.start, n.length});
        for (const MidiPatternClip& m : app.project.midiClips) out.insert(out.end(), {m.start, m.length});
        return out;
    };
    const float oldBpm = app.project.bpm;
    const std::vector<float> beatsBefore = snapshot();
    const std::vector<float> secondsBefore = seconds();
    setTempo(app, 60);
    bool bars = !app.project.midiClips.empty();
    for (const MidiPatternClip& m : app.project.midiClips)
        bars = bars && std::fabs(m.length - m.lengthBars * app.project.barSec()) < 1e-4f;
    check(bars, "pattern instance duration follows tempo in bars");
    const std::vector<float> beatsAfter = snapshot();
    bool same = beatsAfter.size() == beatsBefore.size();
    for (size_t i = 0; same && i < beatsAfter.size(); ++i) same = std::fabs(beatsAfter[i] - beatsBefore[i]) < 1e-4f;
    check(same, "MIDI notes, automation and instances preserve musical positions when tempo changes");
    setTempo(app, oldBpm);
    const std::vector<float> secondsAfter = seconds();
    bool restored = secondsAfter.size() == secondsBefore.size();
    for (size_t i = 0; restored && i < secondsAfter.size(); ++i)
        restored = std::fabs(secondsAfter[i] - secondsBefore[i]) < 1e-4f;
    check(restored, "MIDI timing returns to its original musical position after tempo restore");

    // The synth knobs that the project-file section reads back.
    const float knobs[] = {0.42f, 0.17f, 0.05f, 0.3f};
    for (int i = 0; i < 4; ++i) setTrackSynthParam(app, track, i, knobs[i]);
    app.rangeActive = false;
    app.rangeTrackId = 0;
    app.canvas.snapEnabled = snap;
}

void selfTestClipEditing(App& app, SelfCheck& check) {
    const bool snap = app.canvas.snapEnabled;
    app.canvas.snapEnabled = false;
    // One second of a quiet tone, written and imported like a user's file.
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
    const std::string path = check.path("qd_v7_src.wav");
    MixdownOptions wav;
    char err[256];
    Sample s;
    bool loaded = encodeWav(path.c_str(), tone.data(), tone.size(), 44100, wav, err, sizeof err) &&
                  loadAudioFile(path.c_str(), s, err, sizeof err);
    int sample = loaded ? app.project.addSample(std::move(s)) : 0;
    check(sample >= 1, "v7 sample allocated");
    if (!sample) {
        app.canvas.snapEnabled = snap;
        return;
    }
    setSampleFades(app, sample, 0.05f, 0.08f);
    int track = app.project.addTrack("V7");

    TrackFX& fx = app.project.trackById(track)->fx;
    for (int kind : {kFxDistortion, kFxChorus, kFxReverb}) fx.enable(kind, true);
    check(fx.chain == std::vector<int>({kFxDistortion, kFxChorus, kFxReverb}), "fx chain insertion order kept");
    std::vector<int> order = fx.chain;
    check(fxMoveUp(order, 1) && order == std::vector<int>({kFxChorus, kFxDistortion, kFxReverb}), "fx moveUp reorders the chain");
    order = fx.chain;
    check(fxMoveDown(order, 1) && order == std::vector<int>({kFxDistortion, kFxReverb, kFxChorus}), "fx moveDown reorders the chain");
    fx.bypass = true;

    auto addClip = [&](float start, bool reversed, float fadeIn, float fadeOut, int curve) {
        Clip c;
        c.sampleId = sample;
        c.trackId = track;
        c.start = start;
        c.length = 0.5f;
        c.srcStart = 0;
        c.srcEnd = 1;
        c.rate = 2;
        c.reversed = reversed;
        c.fadeIn = fadeIn;
        c.fadeOut = fadeOut;
        c.fadeCurve = curve;
        c.name = "qd_v7_src";
        int id = 0;
        app.doChange("Add clip", [&] { id = app.project.addClip(c); });
        return id;
    };
    int sliced = addClip(0.75f, true, 0.1f, 0.0f, 2);
    int knifed = addClip(2.0f, false, 0.05f, 0.05f, 1);
    check(sliced > 0 && knifed > 0, "v7 clips allocated");

    size_t before = app.project.clips.size();
    sliceAllAt(app, 1.0);
    check(app.project.clips.size() == before + 1, "sliceAllAt splits the crossing clip");
    const Clip* left = clipOn(app, track, 0.75f);
    const Clip* right = clipOn(app, track, 1.0f);
    check(left && right, "slice halves found on the lane");
    check(left && std::fabs(left->length - 0.25f) < 0.001f, "slice left half length");
    check(right && std::fabs(right->length - 0.25f) < 0.001f, "slice right half length");
    check(left && right && left->reversed && right->reversed, "reversed halves stay reversed");
    check(left && right && left->fadeCurve == 2 && right->fadeCurve == 2, "slice carries the fade curve");

    // The reversed clip's right half, cut again at 1.125 s; K = 2 source seconds per second.
    before = app.project.clips.size();
    sliceAllAt(app, 1.125);
    check(app.project.clips.size() == before + 1, "reversed clip slice-all splits");
    left = clipOn(app, track, 0.75f);
    const Clip* tail = clipOn(app, track, 1.125f);
    check(left && tail, "reversed slice halves present");
    check(left && std::fabs(left->length - 0.25f) < 0.001f, "reversed left fragment length");
    check(left && std::fabs(left->srcStart - (1.0f - 0.25f * 2)) < 0.01f, "reversed left srcStart at cut");
    check(tail && std::fabs(tail->length - 0.125f) < 0.001f, "reversed right fragment length");
    check(tail && std::fabs(tail->srcEnd - (1.0f - 0.375f * 2)) < 0.01f, "reversed right srcEnd at cut");

    before = app.project.clips.size();
    sliceRange(app, 2.125, 2.375);
    check(app.project.clips.size() == before + 2, "knife swipe creates three sample sections");
    const Clip* p0 = clipOn(app, track, 2.0f);
    const Clip* p1 = clipOn(app, track, 2.125f);
    const Clip* p2 = clipOn(app, track, 2.375f);
    check(p0 && p1 && p2, "knife swipe preserves all three timeline sections");
    auto near = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
    check(p0 && p1 && p2 && near(p0->srcStart, 0) && near(p0->srcEnd, 0.25f) && near(p1->srcStart, 0.25f) &&
              near(p1->srcEnd, 0.75f) && near(p2->srcStart, 0.75f),
          "knife swipe maps source ranges to both cut edges");
    check(p0 && p1 && p2 && near(p0->fadeIn, 0.05f) && p0->fadeOut == 0 && p1->fadeIn == 0 && p1->fadeOut == 0 &&
              p2->fadeIn == 0 && near(p2->fadeOut, 0.05f),
          "knife swipe keeps outer fades and clears cut-edge fades");

    // The project text, then a save and a reopen.
    const std::string text = app.buildProjectText(PathMapper());
    std::string trackLine;
    const std::string head = "track " + std::to_string(track) + " ";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, head.size(), head) == 0) trackLine = text.substr(at, end - at);
        at = end + 1;
    }
    check(trackLine.find("fx c:4,6,0 ") != std::string::npos, "fx serializes chain in order");
    check(trackLine.size() > 2 && trackLine.compare(trackLine.size() - 2, 2, " B") == 0, "fx serializes bypass flag");
    check(text.find("0.100000 0.000000 2 1") != std::string::npos,
          "split clip serializes its retained fade + curve + reverse");

    const std::string proj = check.path("qd_v7_proj.qdmp");
    check(app.saveProjectPath(proj) && app.openProjectPath(proj), "v7 project text reopens");
    const Track* v7 = nullptr;
    for (const Track& tr : app.project.tracks)
        if (tr.name == "V7") v7 = &tr;
    check(v7 != nullptr, "v7 track survives round-trip");
    int reversed = 0, curve1 = 0, curve2 = 0, sampleRef = 0;
    for (const Clip& c : app.project.clips) {
        if (!v7 || c.trackId != v7->id) continue;
        reversed += c.reversed ? 1 : 0;
        curve1 += c.fadeCurve == 1 ? 1 : 0;
        curve2 += c.fadeCurve == 2 ? 1 : 0;
        sampleRef = c.sampleId;
    }
    check(reversed == 3, "reversed clips survive round-trip");
    check(curve1 == 3 && curve2 == 3, "fade curves survive knife-swipe round-trip");
    check(v7 && v7->fx.bypass, "fx bypass survives round-trip");
    check(v7 && v7->fx.chain == std::vector<int>({kFxDistortion, kFxChorus, kFxReverb}), "fx chain order survives round-trip");
    const Sample* src = app.project.sampleById(sampleRef);
    check(src && !src->data.empty(), "v7 sample survives round-trip");
    check(src && std::fabs(src->fadeInDefault - 0.05f) < 0.0001f, "sample fadeInDefault round-trips");
    check(src && std::fabs(src->fadeOutDefault - 0.08f) < 0.0001f, "sample fadeOutDefault round-trips");
    std::remove(proj.c_str());
    std::remove(path.c_str());
    app.canvas.snapEnabled = snap;
}

void selfTestFxDrag(App&, SelfCheck& check) {
    std::vector<int> chain = {kFxDistortion, kFxChorus, kFxReverb};
    check(fxMoveTo(chain, 0, 1) && chain == std::vector<int>({kFxChorus, kFxDistortion, kFxReverb}),
          "v8 fx drag-reorder (erase+insert) reorders the rack");
}

}  // namespace qd
