// Reordering a track's effect chain: the rack's "^" / "v" buttons and its grip drag.
#pragma once
#include <vector>

namespace qd {

// Swaps entry i with the one before it; false (and no change) for the first or an invalid index.
bool fxMoveUp(std::vector<int>& chain, int i);
// Swaps entry i with the one after it; false (and no change) for the last or an invalid index.
bool fxMoveDown(std::vector<int>& chain, int i);
// Drop of entry `from` on row `to`: the entry is removed, then inserted at `to`.
bool fxMoveTo(std::vector<int>& chain, int from, int to);

}  // namespace qd
