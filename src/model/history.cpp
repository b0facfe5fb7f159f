#include "model/history.h"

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

}  // namespace qd
