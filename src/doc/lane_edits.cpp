#include "doc/lane_edits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/fx/registry.h"

namespace qd {

namespace {

// "Mix %.2f" -> "Mix"
std::string sliderName(const char* format) {
    std::string s = format;
    s = s.substr(0, s.find('%'));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// "reverb.mix" -> "Reverb"
std::string keyOwner(const char* key) {
    std::string s(key, std::strchr(key, '.') ? size_t(std::strchr(key, '.') - key) : std::strlen(key));
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

const FxParam* fxParamByKey(const std::string& key) {
    for (const FxUnit& u : fxUnits())
        for (const FxParam& p : u.params)
            if (key == p.key) return &p;
    return nullptr;
}

struct SynthKnob {
    const char* param;
    const char* name;
    float SynthParams::*field;
};
constexpr SynthKnob kSynthKnobs[] = {
    {"synth.cutoff", "Cutoff", &SynthParams::cutoff},
    {"synth.resonance", "Resonance", &SynthParams::resonance},
    {"synth.attack", "Attack", &SynthParams::attack},
    {"synth.release", "Release", &SynthParams::release},
};

}  // namespace

LaneParamInfo laneParamInfo(const Track& t, const std::string& param) {
    if (param == "track.volume") return {param, "Volume", 0.0f, 1.6f, t.gain};
    if (param == "track.pan") return {param, "Pan", -1.0f, 1.0f, t.pan};
    if (param == "sf.volume") return {param, "SoundFont Volume", 0.0f, 1.6f, 1.0f};
    for (const SynthKnob& k : kSynthKnobs)
        if (param == k.param) return {param, k.name, 0.0f, 1.0f, t.synth.*k.field};
    if (const FxParam* p = fxParamByKey(param))
        return {param, keyOwner(p->key) + " " + sliderName(p->format), p->lo, p->hi, fxParamValue(t.fx, *p)};
    return {param, param, 0.0f, 1.0f, 0.0f};
}

std::vector<LaneParamInfo> laneParamsOf(const Track& t, bool soundFont) {
    std::vector<LaneParamInfo> out;
    out.push_back(laneParamInfo(t, "track.volume"));
    out.push_back(laneParamInfo(t, "track.pan"));
    for (int id : t.fx.chain)
        if (const FxUnit* u = fxUnitById(id))
            for (const FxParam& p : u->params) out.push_back(laneParamInfo(t, p.key));
    if (t.kind == kTrackMidi) {
        if (soundFont) out.push_back(laneParamInfo(t, "sf.volume"));
        else
            for (const SynthKnob& k : kSynthKnobs) out.push_back(laneParamInfo(t, k.param));
    }
    return out;
}

std::string laneValueText(const std::string& param, float v) {
    char buf[64];
    if (param == "track.volume" || param == "sf.volume") {
        if (v <= 0.00001f) return "-inf dB";
        std::snprintf(buf, sizeof buf, "%+.1f dB", 20.0f * std::log10(v));
        if (std::strcmp(buf, "+0.0 dB") == 0 || std::strcmp(buf, "-0.0 dB") == 0) return "0.0 dB";
        if (buf[0] == '+') return buf + 1;
        return buf;
    }
    if (param == "track.pan") {
        const int pct = int(std::lround(std::clamp(v, -1.0f, 1.0f) * 100));
        if (pct == 0) return "C";
        std::snprintf(buf, sizeof buf, "%c %d", pct < 0 ? 'L' : 'R', std::abs(pct));
        return buf;
    }
    if (const FxParam* p = fxParamByKey(param)) {
        std::string f = p->format;  // the rack slider's text: one float conversion
        std::snprintf(buf, sizeof buf, f.c_str(), double(v));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    return buf;
}

const ParamLane* findLane(const Track& t, const std::string& param) {
    for (const ParamLane& l : t.lanes)
        if (l.param == param) return &l;
    return nullptr;
}
ParamLane* findLane(Track& t, const std::string& param) {
    return const_cast<ParamLane*>(findLane(static_cast<const Track&>(t), param));
}

bool addLane(Track& t, const std::string& param) {
    if (param.empty() || findLane(t, param)) return false;
    t.lanes.push_back(ParamLane{param, {}});
    return true;
}

bool removeLane(Track& t, const std::string& param) {
    auto it = std::find_if(t.lanes.begin(), t.lanes.end(), [&](const ParamLane& l) { return l.param == param; });
    if (it == t.lanes.end()) return false;
    t.lanes.erase(it);
    return true;
}

int addLanePoint(ParamLane& lane, LanePoint p) {
    p.t = std::max(0.0f, p.t);
    auto it = std::upper_bound(lane.points.begin(), lane.points.end(), p.t,
                               [](float t, const LanePoint& q) { return t < q.t; });
    const auto at = lane.points.insert(it, p);  // may reallocate: measure from the new begin
    return int(at - lane.points.begin());
}

int moveLanePoint(ParamLane& lane, int i, float t, float v) {
    if (i < 0 || i >= int(lane.points.size())) return -1;
    LanePoint p = lane.points[size_t(i)];
    lane.points.erase(lane.points.begin() + i);
    p.t = t;
    p.v = v;
    return addLanePoint(lane, p);
}

bool removeLanePoint(ParamLane& lane, int i) {
    if (i < 0 || i >= int(lane.points.size())) return false;
    lane.points.erase(lane.points.begin() + i);
    return true;
}

bool setLanePointCurve(ParamLane& lane, int i, int curve) {
    if (i < 0 || i >= int(lane.points.size()) || (curve != kCurveLinear && curve != kCurveHold)) return false;
    if (lane.points[size_t(i)].curve == curve) return false;
    lane.points[size_t(i)].curve = curve;
    return true;
}

}  // namespace qd
