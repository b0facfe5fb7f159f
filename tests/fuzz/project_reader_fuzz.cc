// Fuzzes the project reader on text in memory, then writes and re-reads the result.
// Checks the id rules the rest of the program relies on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/project_file.h"

using namespace qd;

static void checkIds(const Project& p) {
    auto ok = [&](int id) { return id >= 1 && id < p.nextId; };
    if (p.nextId < 1) std::abort();
    for (const auto& s : p.samples)
        if (!ok(s.id)) std::abort();
    for (const auto& t : p.tracks) {
        if (!ok(t.id)) std::abort();
        for (const auto& n : t.notes)
            if (!ok(n.id)) std::abort();
        for (const auto& l : t.automation)
            for (size_t i = 1; i < l.points.size(); ++i)
                if (l.points[i - 1].t > l.points[i].t) std::abort();
    }
    for (const auto& c : p.clips)
        if (!ok(c.id) || c.length <= 0 || c.fadeIn < 0 || c.fadeIn > c.length) std::abort();
    for (const auto& m : p.midiClips)
        if (!ok(m.id) || !p.trackById(m.trackId)) std::abort();
    if (p.bpm < 20 || p.bpm > 360 || p.tsNum < 1 || p.tsDen < 1) std::abort();
    if (p.loopStart >= 0 && p.loopStart >= p.loopEnd) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProjectReadOptions opt;
    opt.dir = "/nonexistent-fuzz-dir";
    Project p;
    readProjectText(std::string_view(reinterpret_cast<const char*>(data), size), opt, p);
    checkIds(p);
    std::string text = buildProjectText(p, {});
    Project q;
    readProjectText(text, opt, q);
    checkIds(q);
    if (q.tracks.size() != p.tracks.size() || q.clips.size() != p.clips.size()) std::abort();
    return 0;
}
