// The export of the mix to a file: its settings, the dialog's state and the
// worker thread that renders and encodes. Held by App as `exportJob`; the
// functions are App's (export_job.cpp) and the dialog is ui/export/.
#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "audio/mixdown_options.h"

namespace qd {

struct ExportJob {
    MixdownOptions settings;     // what the dialog shows (kept in the settings file)
    bool dialogOpen = false;
    bool fromPlayhead = false;
    MixdownOptions options;      // what the running job was started with
    std::string path;
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    std::atomic<bool> done{false};
    bool ok = false;
    std::string message;
};

}  // namespace qd
