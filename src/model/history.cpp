#include "model/history.h"

#include <algorithm>

namespace qd {

void History::push(const std::string& label, ProjectState before, ProjectState after) {
    if (cursor < int(entries.size())) entries.erase(entries.begin() + cursor, entries.end());
    entries.push_back(HistoryEntry{label, std::move(before), std::move(after), nextSerial++});
    cursor = int(entries.size());
    trim();
}

void History::trim() {
    while (int(entries.size()) > kMaxEntries) {
        baseSerial = entries.front().serial;
        entries.erase(entries.begin());
        if (cursor > 0) --cursor;
    }
}

bool History::undo(ProjectState& out) {
    if (cursor <= 0 || entries.empty()) return false;
    --cursor;
    out = entries[size_t(cursor)].before;
    return true;
}

bool History::redo(ProjectState& out) {
    if (cursor >= int(entries.size())) return false;
    out = entries[size_t(cursor)].after;
    ++cursor;
    return true;
}

void dropUnreachableSamples(const History& h, Project& project) {
    if (project.removedSamples.empty()) return;
    auto listed = [&](int id) {
        auto in = [id](const ProjectState& s) {
            return std::any_of(s.pool.begin(), s.pool.end(), [id](const SampleInfo& x) { return x.id == id; });
        };
        return std::any_of(h.entries.begin(), h.entries.end(),
                           [&](const HistoryEntry& e) { return in(e.before) || in(e.after); });
    };
    std::erase_if(project.removedSamples, [&](const Sample& s) { return !listed(s.id); });
}

}  // namespace qd
