// Snapshot undo: each entry keeps the editable state before and after one edit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/project.h"

namespace qd {

struct HistoryEntry {
    std::string label;
    ProjectState before;
    ProjectState after;
    uint64_t serial = 0;  // names the state after this entry (see History::position)
};

struct History {
    static constexpr int kMaxEntries = 96;
    int cursor = 0;
    std::vector<HistoryEntry> entries;
    // Every state the history can return to has a number that no other state
    // shares: an entry's serial for the state after it, `baseSerial` for the
    // state before the oldest kept entry. A state dropped by a new edit after
    // undo, by trimming or by clear never comes back, so its number never
    // matches again. The modified flag compares these numbers.
    uint64_t nextSerial = 1;
    uint64_t baseSerial = 0;

    void push(const std::string& label, ProjectState before, ProjectState after);
    void trim();
    bool undo(ProjectState& out);
    bool redo(ProjectState& out);
    bool canUndo() const { return cursor > 0 && !entries.empty(); }
    bool canRedo() const { return cursor < int(entries.size()); }
    void clear() {
        entries.clear();
        cursor = 0;
        baseSerial = nextSerial++;
    }
    // The number of the state at the cursor.
    uint64_t position() const { return cursor > 0 ? entries[size_t(cursor) - 1].serial : baseSerial; }
};

// Frees the samples in project.removedSamples that no state of the history
// lists any more (the edits that removed them fell off the end or were replaced).
void dropUnreachableSamples(const History& h, Project& project);

}  // namespace qd
