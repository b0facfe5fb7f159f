#include "doc/fx_chain.h"

#include <cstddef>
#include <utility>

namespace qd {

static bool valid(const std::vector<int>& chain, int i) { return i >= 0 && i < int(chain.size()); }

bool fxMoveUp(std::vector<int>& chain, int i) {
    if (!valid(chain, i) || i == 0) return false;
    std::swap(chain[std::size_t(i)], chain[std::size_t(i - 1)]);
    return true;
}

bool fxMoveDown(std::vector<int>& chain, int i) {
    if (!valid(chain, i) || i + 1 >= int(chain.size())) return false;
    std::swap(chain[std::size_t(i)], chain[std::size_t(i + 1)]);
    return true;
}

bool fxMoveTo(std::vector<int>& chain, int from, int to) {
    if (!valid(chain, from) || !valid(chain, to) || from == to) return false;
    int kind = chain[std::size_t(from)];
    chain.erase(chain.begin() + from);
    chain.insert(chain.begin() + to, kind);
    return true;
}

}  // namespace qd
