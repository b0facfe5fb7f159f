// Rendering a document's mix to a file, the way the command-line render does it.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "audio/mixdown_options.h"
#include "doc/document.h"

namespace qd {

struct RenderResult {
    bool ok = false;
    std::string message;     // why it failed, naming `output` (never the private file)
    bool cancelled = false;  // `cancel` was raised or `stop` said so: nothing was written
};

// Renders the project with the document's SoundFonts into a private file
// beside `output` and renames it into place only when the render finished, `cancel`
// was not raised and `stop` (when given) does not answer true right before the
// rename, so `output` is never left half-written. Blocks; the caller watches
// `progress` (0..1) from another thread.
RenderResult renderToFile(const Document& doc, const std::string& output, const MixdownOptions& options,
                          std::atomic<float>* progress = nullptr, std::atomic<bool>* cancel = nullptr,
                          const std::function<bool()>& stop = {});

}  // namespace qd
