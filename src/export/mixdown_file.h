// A render written to a file in the format options.format chooses.
#pragma once
#include <atomic>
#include <cstddef>

#include "audio/engine.h"
#include "audio/mixdown_options.h"

namespace qd {

// engine.renderMix into the file writer for options.format at `path` (the export
// job, the command-line render and the self-test); progress reaches 1 on success.
bool renderMixdown(const AudioEngine& engine, const Project& project, const char* path,
                   const MixdownOptions& options, std::atomic<float>* progress, std::atomic<bool>* cancel, char* msg,
                   size_t msgSize, RenderTimes* times = nullptr, int threads = 0);

}  // namespace qd
