// Snapshot undo: each entry keeps the editable state before and after one edit.
#pragma once
#include <string>
#include <vector>

#include "model/project.h"

namespace qd {

struct HistoryEntry {
    std::string label;
    ProjectState before;
    ProjectState after;
};

struct History {
    static constexpr int kMaxEntries = 96;
    int cursor = 0;
    std::vector<HistoryEntry> entries;

    void push(const std::string& label, ProjectState before, ProjectState after);
    void trim();
    bool undo(ProjectState& out);
    bool redo(ProjectState& out);
    bool canUndo() const { return cursor > 0 && !entries.empty(); }
    bool canRedo() const { return cursor < int(entries.size()); }
    void clear() { entries.clear(); cursor = 0; }
};

}  // namespace qd
