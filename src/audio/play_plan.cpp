#include "audio/play_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/fx.h"
#include "instruments/sf_voice.h"
#include "instruments/synth.h"

namespace qd {

double planEffectsTail(const Project& p) {
    double T = 0;
    const bool solo = p.anySolo();
    for (const Track& t : p.tracks) {
        if (!Project::trackAudible(t, solo) || t.fx.bypass) continue;
        // Effects in a chain ring one after another: a delay's last echo still
        // goes through the reverb after it.
        double chain = 0;
        for (int id : t.fx.chain) {
            const FxUnit& u = fxUnitFor(id);
            if (u.tailSeconds) chain += std::max(0.0, u.tailSeconds(t.fx));
        }
        T = std::max(T, chain);
    }
    return std::min(T, kMaxEffectsTailSec);
}

namespace {

// Most notes of the list sounding at one frame (notes by k0).
size_t maxOverlap(const std::vector<PlanNote>& notes, int rate) {
    std::vector<long> ends;
    ends.reserve(notes.size());
    size_t most = 0;
    for (const PlanNote& n : notes) {
        const long end = n.k0 + long(std::floor(double(n.note.length) * rate)) + n.tail;
        ends.push_back(end);
        std::push_heap(ends.begin(), ends.end(), std::greater<long>());
        while (!ends.empty() && ends.front() <= n.k0) {
            std::pop_heap(ends.begin(), ends.end(), std::greater<long>());
            ends.pop_back();
        }
        most = std::max(most, ends.size());
    }
    return most;
}

// At most how long a SoundFont note sounds after its note-off: its layers' longest
// release (the release falls to silence within its time), with room to spare.
long releaseFrames(const SoundFont& bank, int preset, int key, int velocity, int rate) {
    velocity = std::clamp(velocity, 1, 127);
    double most = 0;
    int layers = 0;
    for (const SfRegion& r : bank.regions) {
        if (layers == kSfMaxLayers) break;
        if (preset != -1 && r.presetIndex != preset) continue;
        if (key < r.keyLo || key > r.keyHi || velocity < r.velLo || velocity > r.velHi) continue;
        ++layers;
        most = std::max(most, std::exp2(double(std::clamp(r.shape.volRelease, -12000, 8000)) / 1200.0));
    }
    return long(std::ceil(most * rate * 1.01)) + 64;
}

// The clip's stretch made now at the highest quality, shared by the plan's clips of the same key.
StretchedPtr madeStretch(const PlayPlan& plan, const Sample& s, const Clip& c) {
    const StretchKey key = stretchKeyOf(s, c);
    for (const StretchedPtr& a : plan.stretches)
        if (a->key == key) return a;
    return std::make_shared<const StretchedAudio>(stretchFrames(s, key));
}

// The track's song lanes in frames, what each drives resolved: a lane of no
// use to this track (or of a parameter this build does not know) is left out.
// Automated effect parameters are stored at their lane's largest value, which
// sizes the effects' lines for every value the lane takes.
void planLanes(PlanTrack& pt, const Track& track, int rate) {
    for (const ParamLane& lane : track.lanes) {
        PlanLane pl;
        float lo = 0, hi = 1;
        const FxParam* fp = nullptr;
        const std::string& key = lane.param;
        if (key == "track.volume") pl.target = kLaneVolume, hi = 2;
        else if (key == "track.pan") pl.target = kLanePan, lo = -1;
        else if (key == "sf.volume") pl.target = kLaneSfVolume, hi = 2;
        else if (key == "synth.cutoff") pl.target = kLaneSynth, pl.slot = 0;
        else if (key == "synth.resonance") pl.target = kLaneSynth, pl.slot = 1;
        else if (key == "synth.attack") pl.target = kLaneSynth, pl.slot = 2;
        else if (key == "synth.release") pl.target = kLaneSynth, pl.slot = 3;
        else if ((pl.slot = fxParamSlot(key, &fp)) >= 0) pl.target = kLaneFx, lo = fp->lo, hi = fp->hi;
        else continue;
        if (pl.target == kLaneSynth && !pt.builtIn) continue;
        if (pl.target == kLaneSfVolume && (pt.kind != kTrackMidi || pt.builtIn)) continue;
        auto same = [&](const PlanLane& o) { return o.target == pl.target && o.slot == pl.slot; };
        if (std::any_of(pt.lanes.begin(), pt.lanes.end(), same)) continue;  // a parameter's first lane plays
        for (const LanePoint& q : lane.points) {
            if (!std::isfinite(q.t) || !std::isfinite(q.v)) continue;
            pl.points.push_back(PlanLanePoint{frameAt(std::max(0.0, double(q.t)), rate), std::clamp(q.v, lo, hi),
                                              q.curve == kCurveHold ? kCurveHold : kCurveLinear});
        }
        if (pl.points.empty()) continue;
        std::stable_sort(pl.points.begin(), pl.points.end(),
                         [](const PlanLanePoint& a, const PlanLanePoint& b) { return a.k < b.k; });
        if (pl.target == kLaneVolume || pl.target == kLanePan) pt.outputLanes = true;
        else if (pl.target == kLaneFx) pt.fxLanes = true;
        else pt.voiceLanes = true;
        if (pl.target == kLaneVolume) pt.gain = 1.0f;
        if (pl.target == kLaneFx) {
            float most = pl.points.front().v;
            for (const PlanLanePoint& q : pl.points) most = std::max(most, q.v);
            pt.fx.set(key, most);
            pt.fxLaneSlots.push_back(pl.slot);
        }
        pt.lanes.push_back(std::move(pl));
    }
}

}  // namespace

float planLaneValue(const PlanLane& lane, long k) {
    const std::vector<PlanLanePoint>& p = lane.points;
    const size_t after = size_t(std::upper_bound(p.begin(), p.end(), k,
                                                 [](long f, const PlanLanePoint& q) { return f < q.k; }) -
                                p.begin());
    return planLaneValueAfter(lane, after, k);
}

PlayPlan buildPlayPlan(const Project& project, const SoundFontSet& banks, int rate, const PlanOptions& options) {
    const bool audition = options.auditionTrack != 0;
    PlayPlan plan;
    plan.rate = rate;
    const double L = double(project.lengthSec()) + 0.05;
    plan.songEnd = frameAt(double(project.lengthSec()), rate);
    const double effectsTail = planEffectsTail(project);
    plan.endFrame = frameAt(L + effectsTail, rate);
    long soundEnd = 0;  // where the last SoundFont note's release has ended
    if (project.loopEnabled && project.loopStart >= 0 && project.loopEnd > project.loopStart) {
        plan.loopStart = frameAt(project.loopStart, rate);
        plan.loopEnd = frameAt(project.loopEnd, rate);
        plan.loop = plan.loopEnd > plan.loopStart;
    }
    const bool solo = project.anySolo();
    for (const Track& track : project.tracks) {
        if (audition ? track.id != options.auditionTrack : !Project::trackAudible(track, solo)) continue;
        PlanTrack pt;
        pt.trackId = track.id;
        pt.gain = track.id == options.gainTrack ? options.gain : track.gain;
        pt.kind = track.kind;
        pt.instrument = track.instrument;
        pt.program = track.program;
        pt.transpose = track.transpose;
        pt.synth = track.synth;
        pt.automation = track.automation;
        pt.fx = track.fx;
        const float pan = track.id == options.panTrack ? options.pan : track.pan;
        pt.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
        if (track.kind == kTrackMidi) pt.builtIn = isSynthPlugin(track.instrument.c_str());
        planLanes(pt, track, rate);
        pt.stereo = fxChainIsWide(pt.fx);  // (and below: a stereo clip)
        bool touched = false;
        if (!audition) {
            for (const Clip& c : project.clips) {
                if (c.trackId != track.id) continue;
                const Sample* smp = project.sampleById(c.sampleId);
                if (!smp || smp->data.empty() || c.srcEnd - c.srcStart <= 0 || c.length <= 0) continue;
                PlanClip pc{c, smp->data.data(), long(smp->data.size()), double(smp->rate), nullptr, nullptr};
                if (smp->right.size() == smp->data.size()) {
                    pc.right = smp->right.data();
                    pt.stereo = true;
                }
                if (clipStretched(c)) {
                    StretchedPtr a = options.stretched ? options.stretched(*smp, c) : madeStretch(plan, *smp, c);
                    if (a && !a->data.empty()) {
                        // The stretch has the sample's channels.
                        pc = PlanClip{stretchedClip(c, *a), a->data.data(), long(a->data.size()), double(a->rate), nullptr,
                                      a->right.size() == a->data.size() ? a->right.data() : nullptr};
                        if (std::find(plan.stretches.begin(), plan.stretches.end(), a) == plan.stretches.end())
                            plan.stretches.push_back(std::move(a));
                    }
                }
                // The reader's speed (as the block renderer works it out): off 1, it reads band-limited.
                const Clip& rc = pc.clip;
                const double speed = std::fabs((pc.rate / rate) * double(rc.srcEnd - rc.srcStart) / double(rc.length));
                if (std::fabs(speed - 1.0) >= 1e-9) {
                    for (const auto& b : plan.sincBanks)
                        if (b->speed == speed) pc.sinc = b.get();
                    if (!pc.sinc) {
                        plan.sincBanks.push_back(std::make_unique<SincBank>(makeSincBank(speed)));
                        pc.sinc = plan.sincBanks.back().get();
                    }
                }
                pt.clips.push_back(pc);
                touched = true;
            }
        }
        if (track.kind == kTrackMidi && !pt.builtIn) {
            const SoundFont* bank = banks.forTrack(project, track);
            pt.bank = bank && !bank->samples.empty() ? bank : nullptr;
        }
        if (track.kind == kTrackMidi && !track.notes.empty()) {
            const SoundFont* bank = pt.bank;
            const bool sfReady = bank != nullptr;
            size_t order = 0;
            for (const MidiPatternClip& inst : project.midiClips) {
                if (inst.trackId != track.id) continue;
                if (audition && options.auditionInstance != 0 && inst.id != options.auditionInstance) continue;
                for (const MidiNote& note : track.notes) {
                    if (note.pattern != inst.pattern || note.start >= inst.length) continue;
                    const double u = double(inst.start) + double(note.start);
                    if (double(note.length) + u <= 0) continue;
                    PlanNote s;
                    if (!pt.builtIn) {
                        if (!sfReady) continue;
                        s.region = sf2PickRegion(*bank, track.program, note.pitch + track.transpose,
                                                 int(note.velocity * 127));
                        if (!s.region) continue;
                    }
                    if (!pt.builtIn)
                        s.tail = releaseFrames(*bank, track.program, note.pitch + track.transpose,
                                               int(std::clamp(note.velocity, 0.0f, 1.0f) * 127.0f), rate);
                    s.k0 = frameAt(std::max(u, 0.0), rate);
                    if (!pt.builtIn)
                        soundEnd = std::max(soundEnd, s.k0 + long(std::floor(double(note.length) * rate)) +
                                                          std::min(s.tail, frameAt(kMaxEffectsTailSec, rate)));
                    s.order = order++;
                    s.note = note;
                    // A note renders floor(length * rate) samples; one of none adds nothing.
                    if (note.length > 0 && std::floor(double(note.length) * rate) >= 1) touched = true;
                    pt.notes.push_back(s);
                }
            }
            std::stable_sort(pt.notes.begin(), pt.notes.end(),
                             [](const PlanNote& a, const PlanNote& b) { return a.k0 < b.k0; });
            pt.maxVoices = maxOverlap(pt.notes, rate);
        }
        const bool live = track.id == options.liveTrack && track.kind == kTrackMidi;
        if (!touched && !live) continue;
        if (live) plan.liveTrack = int(plan.tracks.size());
        plan.tracks.push_back(std::move(pt));
    }
    // Notes released near the song's end ring on: the render covers their releases
    // (at most kMaxEffectsTailSec of each), then the effects' tail after them.
    plan.endFrame = std::max(plan.endFrame, soundEnd + frameAt(effectsTail, rate));
    if (options.endFrame > 0) plan.songEnd = plan.endFrame = options.endFrame;
    return plan;
}

namespace {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void text(const std::string& s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
};

}  // namespace

uint64_t playFingerprint(const Project& p) {
    Hasher h;
    h.value(p.bpm);
    h.value(p.loopStart);
    h.value(p.loopEnd);
    h.value(p.loopEnabled);
    h.value(p.samples.size());
    for (const Sample& s : p.samples) {
        h.value(s.id);
        h.value(s.rate);
        const float* d = s.data.data();
        h.value(d);
        h.value(s.data.size());
        const float* r = s.right.data();
        h.value(r);
        h.value(s.right.size());
    }
    for (const Track& t : p.tracks) {
        h.value(t.id);
        h.value(t.mute);
        h.value(t.solo);
        h.value(t.gain);
        h.value(t.pan);
        h.value(t.kind);
        h.text(t.instrument);
        h.value(t.program);
        h.value(t.transpose);
        h.value(t.synth);
        h.value(t.fx.bypass);
        for (int id : t.fx.chain) h.value(id);
        h.value(t.fx.chain.size());
        h.value(t.fx.params.size());
        for (const FxValue& v : t.fx.params) {
            h.text(v.key);
            h.value(v.value);
        }
        h.value(t.notes.size());
        for (const MidiNote& n : t.notes) {
            h.value(n);
            h.value(n.pattern);  // spelled out: an instance plays only its pattern's notes
        }
        h.value(t.automation.size());
        for (const AutomationLane& lane : t.automation) {
            h.value(lane.param);
            h.value(lane.points.size());
            for (const AutomationPoint& pt : lane.points) h.value(pt);
        }
        h.value(t.lanes.size());
        for (const ParamLane& lane : t.lanes) {
            h.text(lane.param);
            h.value(lane.points.size());
            for (const LanePoint& pt : lane.points) h.value(pt);
        }
    }
    h.value(p.clips.size());
    for (const Clip& c : p.clips) {
        h.value(c.id);
        h.value(c.sampleId);
        h.value(c.trackId);
        h.value(c.start);
        h.value(c.length);
        h.value(c.srcStart);
        h.value(c.srcEnd);
        h.value(c.stretch);
        h.value(c.gain);
        h.value(c.fadeIn);
        h.value(c.fadeOut);
        h.value(c.fadeCurve);
        h.value(c.reversed);
    }
    h.value(p.midiClips.size());
    for (const MidiPatternClip& m : p.midiClips) {
        h.value(m);
        h.value(m.pattern);
    }
    h.value(p.soundFonts.size());  // a bank the project names but none loaded silences its tracks
    for (const SoundFontRef& r : p.soundFonts) {
        h.text(r.name);
        h.text(r.path);
    }
    return h.h;
}

uint64_t bankFingerprint(const SoundFontSet& banks) {
    Hasher h;
    h.value(banks.current);
    h.value(banks.banks.size());
    for (const SoundFont* b : banks.banks) h.value(b);
    return h.h;
}

}  // namespace qd
