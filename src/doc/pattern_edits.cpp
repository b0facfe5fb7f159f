#include "doc/pattern_edits.h"

#include <algorithm>

#include "doc/midi_edits.h"

namespace qd {

int editedPattern(const Project& p, int trackId, int selectedInstance) {
    const Track* t = midiTrack(p, trackId);
    if (!t) return 0;
    const MidiPatternClip* m = p.midiClipById(selectedInstance);
    if (m && m->trackId == trackId && t->patternById(m->pattern)) return m->pattern;
    return t->firstPattern();
}

std::string freshPatternName(const Track& t) {
    for (size_t n = t.patterns.size() + 1;; ++n) {
        std::string name = "Pattern " + std::to_string(n);
        if (std::none_of(t.patterns.begin(), t.patterns.end(), [&](const Pattern& pt) { return pt.name == name; }))
            return name;
    }
}

int addPattern(Project& p, int trackId, const std::string& name) {
    Track* t = midiTrack(p, trackId);
    if (!t) return 0;
    ensurePatterns(*t);
    const int id = p.nextId++;
    t->patterns.push_back(Pattern{id, name.empty() ? freshPatternName(*t) : name});
    return id;
}

int duplicatePattern(Project& p, int trackId, int patternId) {
    Track* t = midiTrack(p, trackId);
    const Pattern* src = t ? t->patternById(patternId) : nullptr;
    if (!src) return 0;
    const int id = p.nextId++;
    Pattern copy{id, src->name + " copy"};
    const size_t at = size_t(src - t->patterns.data()) + 1;
    t->patterns.insert(t->patterns.begin() + long(at), copy);
    const size_t count = t->notes.size();
    for (size_t i = 0; i < count; ++i) {
        if (t->notes[i].pattern != patternId) continue;
        MidiNote n = t->notes[i];
        n.id = p.nextId++;
        n.pattern = id;
        t->notes.push_back(n);
    }
    return id;
}

bool renamePattern(Project& p, int trackId, int patternId, const std::string& name) {
    Track* t = midiTrack(p, trackId);
    if (!t || name.empty()) return false;
    for (Pattern& pt : t->patterns)
        if (pt.id == patternId) {
            pt.name = name;
            return true;
        }
    return false;
}

bool deletePattern(Project& p, int trackId, int patternId) {
    Track* t = midiTrack(p, trackId);
    if (!t || t->patterns.size() < 2 || !t->patternById(patternId)) return false;
    std::erase_if(t->patterns, [&](const Pattern& pt) { return pt.id == patternId; });
    std::erase_if(t->notes, [&](const MidiNote& n) { return n.pattern == patternId; });
    std::erase_if(p.midiClips, [&](const MidiPatternClip& m) { return m.trackId == trackId && m.pattern == patternId; });
    return true;
}

bool setInstancePattern(Project& p, int instanceId, int patternId) {
    MidiPatternClip* m = p.midiClipById(instanceId);
    const Track* t = m ? midiTrack(p, m->trackId) : nullptr;
    if (!t || !t->patternById(patternId)) return false;
    m->pattern = patternId;
    return true;
}

float patternEnd(const Track& t, int patternId) {
    float end = 0;
    for (const MidiNote& n : t.notes)
        if (n.pattern == patternId) end = std::max(end, n.start + n.length);
    return end;
}

}  // namespace qd
