#include "model/project_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "model/paths.h"

namespace qd {

// ---- text helpers -----------------------------------------------------------------

void vappf(std::string& out, const char* fmt, va_list ap) {
    char buf[512];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    if (size_t(n) < sizeof buf) {
        out.append(buf, size_t(n));
    } else {
        size_t at = out.size();
        out.resize(at + size_t(n) + 1);
        std::vsnprintf(out.data() + at, size_t(n) + 1, fmt, ap2);
        out.resize(at + size_t(n));
    }
    va_end(ap2);
}

void appf(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vappf(out, fmt, ap);
    va_end(ap);
}

std::string esc(const std::string& text) {
    std::string r;
    r.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\n') r += "\\n";
        else if (c == '"') r += "\\\"";
        else if (c == '\\') r += "\\\\";
        else r += c;
    }
    return r;
}

bool nextToken(const char*& cursor, std::string& out) {
    const char* p = cursor;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) {
        cursor = p;
        return false;
    }
    out.clear();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            if (*p == '\\' && p[1]) {
                out += p[1] == 'n' ? '\n' : p[1];
                p += 2;
            } else {
                out += *p++;
            }
        }
        if (*p == '"') ++p;
    } else {
        const char* s = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        out.assign(s, size_t(p - s));
    }
    cursor = p;
    return true;
}

// ---- writer -------------------------------------------------------------------------

// The prefix ("/dir/") of absolute paths written relative to `dir`; empty when none.
static std::string relativePrefix(const std::string& dir) {
    std::string d = absolutePath(dir);
    if (d.empty()) return {};
    while (!d.empty() && d.back() == '/') d.pop_back();
    return d + "/";
}

static std::string relativeTo(const std::string& prefix, const std::string& path) {
    if (!path.empty() && path[0] == '/' && path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
    return path;
}

PathMapper relativePathMapper(const std::string& dir) {
    std::string prefix = relativePrefix(dir);
    if (prefix.empty()) return {};
    return [prefix](const Sample& s) { return relativeTo(prefix, s.path); };
}

BankPathMapper relativeBankMapper(const std::string& dir) {
    std::string prefix = relativePrefix(dir);
    if (prefix.empty()) return {};
    return [prefix](const SoundFontRef& r) { return relativeTo(prefix, r.path); };
}

bool soundFontUsed(const Project& project, const std::string& name) {
    for (const Track& t : project.tracks)
        if (t.kind == kTrackMidi && t.instrument == name) return true;
    return false;
}

bool validFxKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key)
        if (c <= ' ' || c == '"' || c == '\\' || c == '=' || c == 0x7F) return false;
    return true;
}

// The shortest text that reads back as the same float.
static void appendShortest(std::string& out, float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Version 8: "pattern TRACK ID NAME" for each of a MIDI track's patterns, in order;
// nothing for the one pattern a track without lines reads as.
static void appendPatterns(std::string& out, const Track& t) {
    if (t.kind != kTrackMidi || t.patterns.empty()) return;
    if (t.patterns.size() == 1 && t.patterns[0] == Pattern{0, kFirstPatternName}) return;
    for (const Pattern& pt : t.patterns) appf(out, "pattern %d %d \"%s\"\n", t.id, pt.id, esc(pt.name).c_str());
}

// Version 8: the pattern a note or an instance belongs to, after the fields of
// version 7, left out for the first pattern of older files (id 0); ends the line.
static void appendPatternField(std::string& out, int pattern) {
    if (pattern != 0) appf(out, " %d", pattern);
    out += '\n';
}

static void appendTrack(std::string& out, const Track& t) {
    std::string chain;
    for (size_t i = 0; i < t.fx.chain.size(); ++i) {
        if (i) chain += ',';
        appf(chain, "%d", t.fx.chain[i]);
    }
    appf(out, "track %d \"%s\" %d %d %.3f %08X fx c:%s", t.id, esc(t.name).c_str(), t.mute ? 1 : 0, t.solo ? 1 : 0,
         double(t.gain), unsigned(t.color), chain.c_str());
    for (const FxValue& v : t.fx.params) {
        if (!validFxKey(v.key)) continue;
        out += ' ';
        out += v.key;
        out += '=';
        appendShortest(out, v.value);
    }
    if (t.fx.bypass) out += " B";
    if (t.kind == kTrackMidi) appf(out, " midi \"%s\" %d %d", esc(t.instrument).c_str(), t.program, t.transpose);
    out += '\n';
    const SynthParams& s = t.synth;
    if (t.kind == kTrackMidi && (s.cutoff > 0.0001f || s.resonance > 0.0001f || s.attack > 0.0001f || s.release > 0.0001f))
        appf(out, "syn %d %.4f %.4f %.4f %.4f\n", t.id, double(s.cutoff), double(s.resonance), double(s.attack),
             double(s.release));
    if (t.pan != 0 && std::isfinite(t.pan)) {
        out += "pan " + std::to_string(t.id) + ' ';
        appendShortest(out, std::clamp(t.pan, -1.0f, 1.0f));
        out += '\n';
    }
    appendPatterns(out, t);
    for (const MidiNote& n : t.notes) {
        appf(out, "note %d %d %d %.6f %.6f %.3f", t.id, n.id, n.pitch, double(n.start), double(n.length),
             double(n.velocity));
        appendPatternField(out, n.pattern);
    }
    for (const AutomationLane& lane : t.automation)
        for (const AutomationPoint& p : lane.points)
            appf(out, "auto %d %d %.6f %.6f\n", t.id, lane.param, double(p.t), double(p.v));
    appendLaneLines(out, t);
}

std::string buildProjectText(const Project& p, const PathMapper& mapper, const BankPathMapper& bankMapper) {
    std::string out;
    out.reserve(256 + p.samples.size() * 96 + p.tracks.size() * 200 + p.clips.size() * 160);
    appf(out, "VANDREL_PROJECT %d\n", kProjectFileVersion);
    appf(out, "bpm %.3f\n", double(p.bpm));
    appf(out, "timesig %d %d\n", p.tsNum, p.tsDen);
    appf(out, "nextid %d\n", p.nextId);
    for (const Sample& s : p.samples) {
        std::string path = mapper ? mapper(s) : s.path;
        appf(out, "sample %d \"%s\" %08X %.4f %.4f%s\n", s.id, esc(path).c_str(), unsigned(s.color),
             double(s.fadeInDefault), double(s.fadeOutDefault), s.mono ? " mono" : "");
        if (s.bpm > 0) appf(out, "tempo %d %.4f\n", s.id, double(s.bpm));
    }
    for (const SoundFontRef& r : p.soundFonts) {
        if (!soundFontUsed(p, r.name)) continue;
        std::string path = bankMapper ? bankMapper(r) : r.path;
        appf(out, "soundfont \"%s\" \"%s\"\n", esc(r.name).c_str(), esc(path).c_str());
    }
    for (const Track& t : p.tracks) appendTrack(out, t);
    for (const Clip& c : p.clips)
        appf(out, "clip %d %d %d %.6f %.6f %.6f %.6f %.6f %d %.3f \"%s\" %.6f %.6f %d %d %08X \"%s\"\n", c.id,
             c.trackId, c.sampleId, double(c.start), double(c.length), double(c.srcStart), double(c.srcEnd),
             double(c.rate), c.pitchLock ? 1 : 0, double(c.gain), esc(c.name).c_str(), double(c.fadeIn),
             double(c.fadeOut), c.fadeCurve, c.reversed ? 1 : 0, unsigned(c.color), esc(c.note).c_str());
    for (const Clip& c : p.clips)
        if (c.stretch != 1.0f || c.followTempo)
            appf(out, "stretch %d %.7f %d\n", c.id, double(c.stretch), c.followTempo ? 1 : 0);
    for (const MidiPatternClip& m : p.midiClips) {
        appf(out, "mclip %d %d %.6f %.6f", m.id, m.trackId, double(m.start), double(m.lengthBars));
        appendPatternField(out, m.pattern);
    }
    if (p.loopStart >= 0 || p.loopEnabled)
        appf(out, "loop %.6f %.6f %d\n", double(p.loopStart), double(p.loopEnd), p.loopEnabled ? 1 : 0);
    return out;
}

// ---- reader ---------------------------------------------------------------------------

namespace {

// Files before version 4 list the effect parameters by place after the chain,
// in this order; the keys are the ones the effects declare. Frozen: it describes
// files already written, and a new effect never joins it.
constexpr const char* kLegacyFxKeys[] = {
    "reverb.size", "delay.mix", "delay.time", "delay.feedback", "bass.boost", "lofi.bits",   "lofi.mix",
    "dist.drive",  "dist.mix",  "speaker.mix", "chorus.rate",   "chorus.depth", "chorus.mix",
};
// The effect ids of the oldest files' on/off pairs.
constexpr int kLegacyReverb = 0, kLegacyDelay = 1, kLegacyBass = 2;

// The longest time the reader accepts for a start or a length: one day.
constexpr float kMaxTimeSec = 86400.0f;

// A missing or malformed number reads as 0; so does anything that is not finite.
float toReal(const std::string& s) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b < e && *b == '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > 3.0e38) return 0.0f;
    return float(v);
}

int toInt(const std::string& s) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b < e && *b == '+') ++b;
    long long v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc()) return 0;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

uint32_t toHex(const std::string& s) {
    const char* b = s.data();
    const char* e = b + s.size();
    unsigned long long v = 0;
    auto r = std::from_chars(b, e, v, 16);
    if (r.ec != std::errc()) return 0;
    return uint32_t(v);
}

bool validId(int id) { return id >= 1; }

struct Reader {
    const ProjectReadOptions& opt;
    Project& p;
    std::string dir;  // opt.dir made absolute: sample paths are held absolute
    int version = 1;
    int highestId = 0;
    bool patternClipsSeen = false;
    std::vector<std::string> f;  // fields of the current line, after the keyword
    size_t n = 0;                // number of fields

    const std::string& field(size_t k) const {  // 1-based; "" when missing
        static const std::string kEmpty;
        return k >= 1 && k <= n ? f[k - 1] : kEmpty;
    }
    bool has(size_t k) const { return k >= 1 && k <= n; }
    void seen(int id) { highestId = std::max(highestId, id); }

    // A path from the file, relative ones taken from the project's folder.
    std::string resolve(const std::string& text) const;
    void line(const char* s);
    void sampleLine();
    void trackLine();
    void clipLine();
    void stretchLine();
    void patternLine();
    int patternField(size_t k) const;
    void repairPatterns();
    void renumber();
    void finish();
};

void Reader::line(const char* s) {
    if (std::strncmp(s, "VANDREL_PROJECT ", 16) == 0) {
        version = std::max(1, toInt(std::string(s + 16, strcspn(s + 16, " \t"))));
        return;
    }
    const char* sp = std::strchr(s, ' ');
    size_t kwLen = sp ? size_t(sp - s) : std::strlen(s);
    std::string_view kw(s, kwLen);
    if (kw.empty()) return;
    const char* cur = s + kwLen;
    n = 0;
    std::string tok;
    while (nextToken(cur, tok)) {
        if (n == f.size()) f.emplace_back();
        f[n++].swap(tok);
    }

    if (kw == "bpm") {
        float v = toReal(field(1));
        p.bpm = (v < 20 || v > 360) ? 120.0f : v;
    } else if (kw == "timesig") {
        int a = toInt(field(1)), b = toInt(field(2));
        // Beyond 64 a bar would last for hours; such values only come from damaged files.
        p.tsNum = a < 1 || a > 64 ? 4 : a;
        p.tsDen = b < 1 || b > 64 ? 4 : b;
    } else if (kw == "nextid") {
        int v = toInt(field(1));
        if (v > 0) seen(v);
    } else if (kw == "sample") {
        if (has(1)) sampleLine();
    } else if (kw == "soundfont") {
        if (has(2) && !field(1).empty() && !field(2).empty()) p.useSoundFont(field(1), resolve(field(2)));
    } else if (kw == "pan") {
        // After its track's line: -1 hard left .. +1 hard right.
        if (Track* t = p.trackById(toInt(field(1))); t && has(2)) {
            const float v = toReal(field(2));
            t->pan = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
    } else if (kw == "track") {
        if (has(1)) trackLine();
    } else if (kw == "syn") {
        if (!has(1)) return;
        Track* t = p.trackById(toInt(field(1)));
        if (!t) return;
        for (int i = 0; i < 4 && has(size_t(2 + i)); ++i) t->synth[i] = std::clamp(toReal(field(size_t(2 + i))), 0.0f, 1.0f);
    } else if (kw == "note") {
        if (!has(2)) return;
        int trackId = toInt(field(1));
        MidiNote note;
        note.id = toInt(field(2));
        if (!validId(note.id)) return;
        note.pitch = std::clamp(toInt(field(3)), 0, 127);
        note.start = std::clamp(toReal(field(4)), 0.0f, kMaxTimeSec);
        note.length = std::min(toReal(field(5)), kMaxTimeSec);
        if (note.length <= 0) note.length = 0.25f;
        note.velocity = toReal(field(6));
        note.pattern = patternField(7);
        Track* t = p.trackById(trackId);
        if (!t || t->kind != kTrackMidi) return;
        if (p.addMidiNote(trackId, note)) seen(note.id);
    } else if (kw == "auto") {
        if (!has(4)) return;
        Track* t = p.trackById(toInt(field(1)));
        int param = toInt(field(2));
        if (!t || param < 0 || param > 3) return;
        AutomationLane* lane = nullptr;
        for (auto& l : t->automation)
            if (l.param == param) lane = &l;
        if (!lane) {
            t->automation.push_back(AutomationLane{param, {}});
            lane = &t->automation.back();
        }
        lane->points.push_back({std::max(0.0f, toReal(field(3))), std::clamp(toReal(field(4)), 0.0f, 1.0f)});
    } else if (kw == "pattern") {
        if (has(2)) patternLine();
    } else if (kw == "lane") {
        readLaneLine(p, f, n);
    } else if (kw == "clip") {
        if (has(1)) clipLine();
    } else if (kw == "tempo") {
        Sample* smp = has(2) ? p.sampleById(toInt(field(1))) : nullptr;
        const float bpm = toReal(field(2));
        if (smp && bpm >= 20 && bpm <= 360) smp->bpm = bpm;
    } else if (kw == "stretch") {
        if (has(2)) stretchLine();
    } else if (kw == "mclip") {
        if (!has(4)) return;
        MidiPatternClip m;
        m.id = toInt(field(1));
        if (!validId(m.id)) return;
        m.trackId = toInt(field(2));
        m.pattern = patternField(5);
        m.start = std::clamp(toReal(field(3)), 0.0f, kMaxTimeSec);
        float len = toReal(field(4));
        if (!(len >= 0.05f)) len = 0.05f;
        float bar = p.barSec();
        if (version < 3) {
            m.length = std::min(len, kMaxTimeSec);
            m.lengthBars = m.length / bar;
        } else {
            m.lengthBars = std::min(len, kMaxTimeSec / bar);
            m.length = m.lengthBars * bar;
        }
        if (p.addMidiClip(m)) {
            seen(m.id);
            patternClipsSeen = true;
        }
    } else if (kw == "loop") {
        if (!has(2)) return;
        p.loopStart = toReal(field(1));
        p.loopEnd = toReal(field(2));
        p.loopEnabled = toInt(field(3)) != 0;
        if (p.loopStart < 0 || p.loopStart >= p.loopEnd) {
            p.loopStart = -1;
            p.loopEnd = 0;
            p.loopEnabled = false;
        }
    }
}

std::string Reader::resolve(const std::string& text) const {
    if (text.empty() || text[0] == '/') return text;
    std::string d = dir;
    while (!d.empty() && d.back() == '/') d.pop_back();
    return d + "/" + text;
}

void Reader::sampleLine() {
    int id = toInt(field(1));
    if (!validId(id)) return;
    const std::string& text = field(2);
    const std::string resolved = resolve(text);
    // Before version 6 every file was mixed to mono; later files say so where it still holds.
    const bool mono = version < 6 || (has(6) && field(6) == "mono");
    Sample s;
    s.mono = mono;
    bool loaded = !resolved.empty() && opt.decode && opt.decode(resolved, s);
    if (!loaded) {
        s = Sample{};
        s.path = resolved;
        s.name = text.empty() ? "missing" : text;
    }
    s.mono = mono;
    if (has(3)) s.color = toHex(field(3));
    if (has(4)) s.fadeInDefault = std::max(0.0f, toReal(field(4)));
    if (has(5)) s.fadeOutDefault = std::max(0.0f, toReal(field(5)));
    s.id = id;
    p.addSample(std::move(s));
    seen(id);
}

void Reader::trackLine() {
    Track t;
    t.id = toInt(field(1));
    if (!validId(t.id)) return;
    t.name = field(2).empty() ? "Sampler" : field(2);
    t.mute = toInt(field(3)) != 0;
    t.solo = toInt(field(4)) != 0;
    t.gain = toReal(field(5));
    if (t.gain <= 0) t.gain = 1.0f;
    t.gain = std::min(t.gain, 16.0f);
    if (has(6)) t.color = toHex(field(6));

    size_t i = 7;
    // A writer that left out some effect values must not lose the MIDI part after them.
    auto isMarker = [&](size_t k) { return field(k) == "B" || field(k) == "midi"; };
    if (field(i) == "fx") {
        ++i;
        const std::string& c = field(i);
        if (c.size() >= 2 && c[0] == 'c' && c[1] == ':') {
            ++i;
            // "c:" alone is the empty chain; otherwise kinds separated by ",".
            size_t pos = 2;
            while (pos < c.size()) {
                size_t comma = c.find(',', pos);
                size_t end = comma == std::string::npos ? c.size() : comma;
                t.fx.chain.push_back(toInt(c.substr(pos, end - pos)));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            if (version >= 4) {
                // key=value for each stored parameter; keys of effects this
                // program lacks are kept as they are.
                for (; has(i) && !isMarker(i); ++i) {
                    const std::string& kv = field(i);
                    const size_t eq = kv.find('=');
                    if (eq == std::string::npos || !validFxKey(std::string_view(kv).substr(0, eq))) continue;
                    t.fx.set(std::string_view(kv).substr(0, eq), toReal(kv.substr(eq + 1)));
                }
            } else {
                // Older files list the values in kLegacyFxKeys's order; a value left out reads as 0.
                size_t k = 0;
                for (; k < std::size(kLegacyFxKeys) && has(i) && !isMarker(i); ++k, ++i)
                    t.fx.set(kLegacyFxKeys[k], toReal(field(i)));
                for (; k < std::size(kLegacyFxKeys); ++k) t.fx.set(kLegacyFxKeys[k], 0.0f);
            }
            if (field(i) == "B") {
                t.fx.bypass = true;
                ++i;
            }
        } else {
            // Older files: on/off and amount pairs for reverb, delay and bass.
            float v[8] = {};
            bool present[8] = {};
            for (int k = 0; k < 8 && has(i) && !isMarker(i); ++k, ++i) {
                v[k] = toReal(field(i));
                present[k] = true;
            }
            t.fx.set("reverb.size", v[1]);
            t.fx.set("delay.mix", v[3]);
            if (present[4]) t.fx.set("delay.time", v[4]);
            if (present[5]) t.fx.set("delay.feedback", v[5]);
            if (present[7]) t.fx.set("bass.boost", v[7]);
            if (v[2] != 0) t.fx.enable(kLegacyDelay, true);
            if (v[6] != 0) t.fx.enable(kLegacyBass, true);
            if (v[0] != 0) t.fx.enable(kLegacyReverb, true);
        }
    }
    while (has(i) && field(i).empty()) ++i;
    if (field(i) == "midi") {
        t.kind = kTrackMidi;
        t.instrument = field(i + 1);
        if (t.instrument.empty()) t.instrument = "Dazar";
        if (has(i + 2)) t.program = std::clamp(toInt(field(i + 2)), 0, version >= 5 ? kMaxTrackProgram : 127);
        if (has(i + 3)) t.transpose = std::clamp(toInt(field(i + 3)), -127, 127);
    }
    seen(t.id);
    p.tracks.push_back(std::move(t));
}

void Reader::clipLine() {
    Clip c;
    c.id = toInt(field(1));
    if (!validId(c.id)) return;
    c.trackId = toInt(field(2));
    c.sampleId = toInt(field(3));
    c.start = toReal(field(4));
    c.length = toReal(field(5));
    c.srcStart = toReal(field(6));
    c.srcEnd = toReal(field(7));
    c.rate = toReal(field(8));
    c.pitchLock = toInt(field(9)) != 0;
    c.gain = toReal(field(10));
    c.name = field(11);
    if (has(12)) c.fadeIn = toReal(field(12));
    if (has(13)) c.fadeOut = toReal(field(13));
    if (has(14)) c.fadeCurve = toInt(field(14));
    if (has(15)) c.reversed = toInt(field(15)) != 0;
    if (has(16)) c.color = toHex(field(16));
    if (has(17)) c.note = field(17);

    // Times beyond a day and levels beyond +-16 (24 dB) only come from damaged files.
    c.start = std::clamp(c.start, -kMaxTimeSec, kMaxTimeSec);
    c.length = std::min(c.length, kMaxTimeSec);
    c.srcStart = std::clamp(c.srcStart, -kMaxTimeSec, kMaxTimeSec);
    c.srcEnd = std::clamp(c.srcEnd, -kMaxTimeSec, kMaxTimeSec);
    c.gain = std::clamp(c.gain, -16.0f, 16.0f);
    if (c.length <= 0) c.length = 0.001f;
    c.fadeIn = std::clamp(c.fadeIn, 0.0f, c.length);
    c.fadeOut = std::clamp(c.fadeOut, 0.0f, c.length);
    if (!c.pitchLock) c.rate = c.length <= 0.0001f ? 1.0f : (c.srcEnd - c.srcStart) / c.length;
    else if (!(c.rate > 0.0001f)) c.rate = 1.0f;  // a locked pitch needs a playable rate
    if (!std::isfinite(c.rate)) c.rate = 1.0f;
    int id = c.id;
    p.addClip(std::move(c));
    seen(id);
}

// After its clip's line: the clip's source lasts `ratio` times as long; an
// unlocked clip's speed follows from its length as in clipLine.
void Reader::stretchLine() {
    Clip* c = p.clipById(toInt(field(1)));
    const float ratio = toReal(field(2));
    if (!c || !(ratio >= kMinStretch && ratio <= kMaxStretch)) return;
    c->stretch = ratio;
    c->followTempo = toInt(field(3)) != 0;
    if (!c->pitchLock && c->length > 0.0001f) c->rate = (c->srcEnd - c->srcStart) * ratio / c->length;
    if (!std::isfinite(c->rate) || !(c->rate > 0)) c->rate = 1.0f;
}

// After its track's line: one pattern of the track (id 0 is the first pattern of older files).
void Reader::patternLine() {
    Track* t = p.trackById(toInt(field(1)));
    const int id = toInt(field(2));
    if (!t || t->kind != kTrackMidi || id < 0 || t->patternById(id)) return;
    t->patterns.push_back(Pattern{id, field(3).empty() ? kFirstPatternName : field(3)});
    seen(id);
}

// The optional pattern field of a note or instance line; 0 (the first pattern) before version 8.
int Reader::patternField(size_t k) const { return version >= 8 && has(k) ? std::max(0, toInt(field(k))) : 0; }

// Every MIDI track gets its pattern list; a note or instance naming a pattern its
// track lacks goes to the track's first pattern.
void Reader::repairPatterns() {
    for (Track& t : p.tracks) {
        if (t.kind != kTrackMidi) continue;
        ensurePatterns(t);
        for (MidiNote& nt : t.notes)
            if (!t.patternById(nt.pattern)) nt.pattern = t.firstPattern();
    }
    for (MidiPatternClip& m : p.midiClips) {
        const Track* t = p.trackById(m.trackId);
        if (t && !t->patternById(m.pattern)) m.pattern = t->firstPattern();
    }
}

void Reader::renumber() {
    std::unordered_map<int, int> ids;
    int next = 1;
    auto give = [&](int& id) {
        auto [it, added] = ids.emplace(id, next);
        if (added) ++next;
        id = it->second;
    };
    auto refer = [&](int& id) {  // a reference to nothing stays a reference to nothing
        auto it = ids.find(id);
        id = it == ids.end() ? 0 : it->second;
    };
    for (Sample& s : p.samples) give(s.id);
    for (Track& t : p.tracks) {
        give(t.id);
        for (MidiNote& nt : t.notes) give(nt.id);
        for (Pattern& pt : t.patterns)
            if (pt.id != 0) give(pt.id);
    }
    for (Track& t : p.tracks)
        for (MidiNote& nt : t.notes)
            if (nt.pattern != 0) refer(nt.pattern);
    for (Clip& c : p.clips) give(c.id);
    for (MidiPatternClip& m : p.midiClips) give(m.id);
    for (Clip& c : p.clips) {
        refer(c.trackId);
        refer(c.sampleId);
    }
    for (MidiPatternClip& m : p.midiClips) {
        refer(m.trackId);
        if (m.pattern != 0) refer(m.pattern);
    }
    for (Track& t : p.tracks)
        for (int& id : t.clipIds) refer(id);
    highestId = next - 1;
}

void Reader::finish() {
    sortLaneLines(p);
    if (highestId > kIdRenumberLimit) renumber();
    // Raise the counter first, so objects made below get ids nothing in the file has.
    if (highestId >= p.nextId) p.nextId = highestId + 1;
    repairPatterns();

    if (!patternClipsSeen) {
        float bpm = opt.gridBpm > 0 ? opt.gridBpm : 120.0f;
        float fourBars = 4.0f * float(std::max(1, opt.gridBeatsPerBar)) * 60.0f / bpm;
        for (size_t ti = 0; ti < p.tracks.size(); ++ti) {
            Track& t = p.tracks[ti];
            if (t.kind != kTrackMidi) continue;
            float s = 0;
            if (!t.notes.empty()) {
                s = t.notes[0].start;
                for (const MidiNote& nt : t.notes) s = std::min(s, nt.start);
            }
            float end = 0;
            for (MidiNote& nt : t.notes) {
                nt.start -= s;
                end = std::max(end, nt.start + nt.length);
            }
            MidiPatternClip m;
            m.trackId = t.id;
            m.start = s;
            m.length = std::max(fourBars, end);
            m.lengthBars = 0;
            p.addMidiClip(m);
        }
    }

    if (p.tracks.empty()) {
        addDefaultProjectTracks(p);
    } else {
        for (Track& t : p.tracks)
            for (AutomationLane& lane : t.automation)
                std::stable_sort(lane.points.begin(), lane.points.end(),
                                 [](const AutomationPoint& a, const AutomationPoint& b) { return a.t < b.t; });
    }
}

}  // namespace

std::span<const char* const> legacyFxKeys() { return kLegacyFxKeys; }

void addDefaultProjectTracks(Project& p) {
    for (const char* name : {"Drum Rack", "Bass", "Lead", "FX"}) p.addTrack(name);
}

int projectTextVersion(std::string_view text) {
    // As the reader takes it: the last declaration counts.
    int version = 1;
    constexpr std::string_view kTag = "VANDREL_PROJECT ";
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = text.substr(pos, std::min<size_t>(nl - pos, 4095));
        if (line.substr(0, kTag.size()) == kTag) {
            const std::string_view rest = line.substr(kTag.size());
            version = std::max(1, toInt(std::string(rest.substr(0, rest.find_first_of(" \t\r")))));
        }
        pos = nl + 1;
    }
    return version;
}

void readProjectText(std::string_view text, const ProjectReadOptions& opt, Project& out) {
    Reader r{opt, out, absolutePath(opt.dir), 1, 0, false, {}, 0};
    // Lines are taken in pieces of at most 4095 bytes, like a 4096-byte line buffer;
    // a NUL byte ends the usable part of its piece.
    std::string buf;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t limit = std::min(text.size(), pos + 4095);
        size_t nl = text.find('\n', pos);
        size_t end = (nl != std::string_view::npos && nl < limit) ? nl + 1 : limit;
        std::string_view piece = text.substr(pos, end - pos);
        pos = end;
        size_t nul = piece.find('\0');
        if (nul != std::string_view::npos) piece = piece.substr(0, nul);
        while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
        if (piece.empty()) continue;
        buf.assign(piece);
        r.line(buf.c_str());
    }
    r.finish();
}

}  // namespace qd
