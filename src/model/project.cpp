#include "model/project.h"

#include <algorithm>

namespace qd {

float barSeconds(float bpm, int tsNum, int tsDen) {
    float beat = bpm > 20 ? 60.0f / bpm : 3.0f;
    return float(std::max(1, tsNum)) * beat * 4.0f / float(std::max(1, tsDen));
}

float Project::barSec() const { return barSeconds(bpm, tsNum, tsDen); }

// ---- automation, effects, tracks -------------------------------------------

float AutomationLane::valueAt(float t, float fallback) const {
    if (points.empty()) return fallback;
    if (t <= points.front().t) return points.front().v;
    if (t > points.back().t) return points.back().v;
    for (size_t i = 1; i < points.size(); ++i) {
        const AutomationPoint& p = points[i];
        if (t <= p.t) {
            const AutomationPoint& q = points[i - 1];
            float dt = p.t - q.t;
            if (dt <= 0) return q.v;
            return q.v + (p.v - q.v) * (t - q.t) / dt;
        }
    }
    return points.back().v;
}

float ParamLane::valueAt(float t, float fallback) const {
    if (points.empty()) return fallback;
    if (t <= points.front().t) return points.front().v;
    if (t >= points.back().t) return points.back().v;
    // the last point at or before t
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](float x, const LanePoint& p) { return x < p.t; });
    const LanePoint& q = *(it - 1);
    const LanePoint& p = *it;
    const float dt = p.t - q.t;
    if (q.curve == kCurveHold || dt <= 0) return q.v;
    return q.v + (p.v - q.v) * (t - q.t) / dt;
}

SynthParams automatedKnobs(const SynthParams& base, const std::vector<AutomationLane>& lanes, float t) {
    SynthParams k = base;
    for (const AutomationLane& lane : lanes)
        if (lane.param >= 0 && lane.param < 4) k[lane.param] = lane.valueAt(t, base[lane.param]);
    return k;
}

void TrackFX::enable(int kind, bool on) {
    auto it = std::find(chain.begin(), chain.end(), kind);
    if (on) {
        if (it == chain.end()) chain.push_back(kind);
    } else if (it != chain.end()) {
        chain.erase(it);
    }
}

namespace {

bool keyBefore(const FxValue& v, std::string_view key) { return v.key < key; }

}  // namespace

const float* TrackFX::find(std::string_view key) const {
    auto it = std::lower_bound(params.begin(), params.end(), key, keyBefore);
    return it != params.end() && it->key == key ? &it->value : nullptr;
}

void TrackFX::set(std::string_view key, float value) {
    auto it = std::lower_bound(params.begin(), params.end(), key, keyBefore);
    if (it != params.end() && it->key == key) it->value = value;
    else params.insert(it, FxValue{std::string(key), value});
}

void Track::removeClip(int clipId) {
    auto it = std::find(clipIds.begin(), clipIds.end(), clipId);
    if (it != clipIds.end()) clipIds.erase(it);
}

bool Track::removeNote(int noteId) {
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == noteId) {
            notes.erase(notes.begin() + long(i));
            return true;
        }
    return false;
}

MidiNote* Track::noteById(int noteId) {
    for (auto& n : notes)
        if (n.id == noteId) return &n;
    return nullptr;
}
const MidiNote* Track::noteById(int noteId) const { return const_cast<Track*>(this)->noteById(noteId); }

const Pattern* Track::patternById(int patternId) const {
    for (const Pattern& pt : patterns)
        if (pt.id == patternId) return &pt;
    return nullptr;
}

void ensurePatterns(Track& t) {
    if (t.kind == kTrackMidi && t.patterns.empty()) t.patterns.push_back(Pattern{0, kFirstPatternName});
}

// ---- lookups ------------------------------------------------------------------

template <class T>
static T* findById(std::vector<T>& v, int id) {
    for (auto& x : v)
        if (x.id == id) return &x;
    return nullptr;
}

Sample* Project::sampleById(int id) { return findById(samples, id); }
const Sample* Project::sampleById(int id) const { return const_cast<Project*>(this)->sampleById(id); }
Track* Project::trackById(int id) { return findById(tracks, id); }
const Track* Project::trackById(int id) const { return const_cast<Project*>(this)->trackById(id); }
Clip* Project::clipById(int id) { return findById(clips, id); }
const Clip* Project::clipById(int id) const { return const_cast<Project*>(this)->clipById(id); }
MidiPatternClip* Project::midiClipById(int id) { return findById(midiClips, id); }
const MidiPatternClip* Project::midiClipById(int id) const { return const_cast<Project*>(this)->midiClipById(id); }
Track* Project::trackOf(const Clip& c) { return trackById(c.trackId); }
const Track* Project::trackOf(const Clip& c) const { return trackById(c.trackId); }

// ---- adding -------------------------------------------------------------------

int Project::addTrack(const std::string& name) {
    Track t;
    t.id = nextId++;
    t.name = name.empty() ? "Sampler" : name;
    tracks.push_back(std::move(t));
    return tracks.back().id;
}

int Project::addSample(Sample s) {
    if (s.id == 0) s.id = nextId++;
    if (Sample* old = sampleById(s.id)) {
        old->name = std::move(s.name);
        old->path = std::move(s.path);
        old->color = s.color;
        old->rate = s.rate;
        old->fadeInDefault = s.fadeInDefault;
        old->fadeOutDefault = s.fadeOutDefault;
        old->bpm = s.bpm;
        old->data = std::move(s.data);
        old->mips = std::move(s.mips);
        return old->id;
    }
    samples.push_back(std::move(s));
    return samples.back().id;
}

int Project::addClip(Clip c) {
    if (c.id == 0) c.id = nextId++;
    int id = c.id;
    if (Track* t = trackById(c.trackId)) t->clipIds.push_back(id);
    clips.push_back(std::move(c));
    return id;
}

int Project::addMidiClip(MidiPatternClip c) {
    if (!trackById(c.trackId)) return 0;
    float bar = barSec();
    if (c.lengthBars <= 0) c.lengthBars = std::max(c.length, 0.05f) / bar;
    c.length = std::max(c.lengthBars * bar, 0.05f);
    if (c.id == 0) c.id = nextId++;
    midiClips.push_back(c);
    return c.id;
}

int Project::addMidiNote(int trackId, MidiNote n) {
    Track* t = trackById(trackId);
    if (!t) return 0;
    if (n.id == 0) n.id = nextId++;
    t->notes.push_back(n);
    for (auto& mc : midiClips)
        if (mc.trackId == trackId && mc.pattern == n.pattern) mc.length = std::max(mc.length, n.start + n.length);
    return n.id;
}

// ---- removing -----------------------------------------------------------------

bool Project::removeClip(int clipId) {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].id == clipId) {
            if (Track* t = trackById(clips[i].trackId)) t->removeClip(clipId);
            clips.erase(clips.begin() + long(i));
            return true;
        }
    return false;
}

bool Project::removeSample(int sampleId) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i].id == sampleId) {
            removedSamples.push_back(std::move(samples[i]));
            samples.erase(samples.begin() + long(i));
            return true;
        }
    return false;
}

bool Project::removeMidiClip(int id) {
    for (size_t i = 0; i < midiClips.size(); ++i)
        if (midiClips[i].id == id) {
            midiClips.erase(midiClips.begin() + long(i));
            return true;
        }
    return false;
}

bool Project::removeMidiNote(int trackId, int noteId) {
    Track* t = trackById(trackId);
    return t && t->removeNote(noteId);
}

bool Project::removeTrack(int trackId) {
    std::vector<int> ids;
    for (const auto& c : clips)
        if (c.trackId == trackId) ids.push_back(c.id);
    for (int id : ids) removeClip(id);
    std::erase_if(midiClips, [&](const MidiPatternClip& m) { return m.trackId == trackId; });
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == trackId) {
            tracks.erase(tracks.begin() + long(i));
            return true;
        }
    return false;
}

// ---- queries ------------------------------------------------------------------

float Project::lengthSec() const {
    float len = 0;
    for (const auto& c : clips) len = std::max(len, c.start + c.length);
    for (const auto& m : midiClips) len = std::max(len, m.start + m.length);
    return len;
}

bool Project::anySolo() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const Track& x) { return x.solo; });
}

bool Project::hasMidiNotes() const {
    for (const auto& m : midiClips) {
        const Track* t = trackById(m.trackId);
        if (t && t->kind == kTrackMidi && !t->notes.empty()) return true;
    }
    return false;
}

// ---- whole project --------------------------------------------------------------

const SoundFontRef* Project::soundFontByName(const std::string& name) const {
    for (const SoundFontRef& r : soundFonts)
        if (r.name == name) return &r;
    return nullptr;
}

void Project::useSoundFont(const std::string& name, const std::string& path) {
    for (SoundFontRef& r : soundFonts)
        if (r.name == name) {
            r.path = path;
            return;
        }
    soundFonts.push_back({name, path});
}

void Project::clear() {
    samples.clear();
    soundFonts.clear();
    removedSamples.clear();
    tracks.clear();
    clips.clear();
    midiClips.clear();
    bpm = 120;
    tsNum = 4;
    tsDen = 4;
    path.clear();
    nextId = 1;
}

ProjectState Project::captureState() const {
    ProjectState s;
    s.pool.reserve(samples.size());
    for (const Sample& x : samples) s.pool.push_back(x);
    s.tracks = tracks;
    s.clips = clips;
    s.midiClips = midiClips;
    s.bpm = bpm;
    s.tsNum = tsNum;
    s.tsDen = tsDen;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.loopEnabled = loopEnabled;
    return s;
}

void Project::restoreState(const ProjectState& s) {
    std::vector<Sample> pool;
    pool.reserve(s.pool.size());
    std::vector<bool> taken(samples.size(), false);
    for (const SampleInfo& info : s.pool) {
        Sample x;
        bool found = false;
        for (size_t i = 0; i < samples.size() && !found; ++i)
            if (!taken[i] && samples[i].id == info.id) {
                x = std::move(samples[i]);
                taken[i] = found = true;
            }
        for (size_t i = 0; i < removedSamples.size() && !found; ++i)
            if (removedSamples[i].id == info.id) {
                x = std::move(removedSamples[i]);
                removedSamples.erase(removedSamples.begin() + long(i));
                found = true;
            }
        static_cast<SampleInfo&>(x) = info;
        pool.push_back(std::move(x));
    }
    for (size_t i = 0; i < samples.size(); ++i)
        if (!taken[i]) removedSamples.push_back(std::move(samples[i]));
    samples = std::move(pool);
    tracks = s.tracks;
    clips = s.clips;
    midiClips = s.midiClips;
    bpm = s.bpm;
    tsNum = s.tsNum;
    tsDen = s.tsDen;
    loopStart = s.loopStart;
    loopEnd = s.loopEnd;
    loopEnabled = s.loopEnabled;
}

}  // namespace qd
