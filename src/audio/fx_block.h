// Track effects over a block of samples: the same result as FxBus::processFrame
// on every sample in turn, with each effect run over the whole block.
#pragma once
#include <cstddef>

#include "audio/fx.h"

namespace qd {

// Runs the bus's chain over n samples in place; nothing when bypassed.
// Allocation-free. Every value comes out bit for bit as from processFrame.
void fxProcessBlock(FxBus& bus, float* x, size_t n);

// fxProcessBlock on two buses at once, each with the same result as on its
// own; faster when both run the same chain, whose filters then run side by side.
void fxProcessBlockPair(FxBus& a, float* xa, FxBus& b, float* xb, size_t n);

}  // namespace qd
