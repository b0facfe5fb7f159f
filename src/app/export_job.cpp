// The export job: a snapshot of the project rendered and encoded on one worker thread.
#include "app/app.h"
#include "export/export_form.h"
#include "export/mixdown_file.h"

namespace qd {

static const char* const kFormatExt[] = {".wav", ".flac", ".ogg", ".mp3", ".mp4"};

bool App::exportMixdown(const char* path) {
    if (exportJob.thread.joinable()) return false;
    engine.stopAll();
    exportJob.progress.store(0.0f);
    exportJob.cancel.store(false);
    exportJob.done.store(false);
    exportJob.ok = false;
    exportJob.message.clear();

    const int f = exportJob.settings.format >= 0 && exportJob.settings.format <= 4 ? exportJob.settings.format : 0;
    exportJob.path = withExtension(path ? path : "", kFormatExt[f]);
    exportJob.options = exportJob.settings;
    if (exportJob.options.range == kExportLoopRegion) {
        if (!resolveExportRange(exportJob.options, project)) {
            toast("Export: the project has no loop region");
            return false;
        }
    } else if (exportJob.fromPlayhead) {
        exportJob.options.startSec = std::max(playhead, 0.0f);
        exportJob.options.endSec = 0;
    }

    // The worker owns its copies; it touches only the job's atomics and result fields.
    exportJob.thread = std::thread([this, snapshot = project, target = exportJob.path, options = exportJob.options]() {
        char msg[512];
        msg[0] = 0;
        const bool ok = renderMixdown(engine, snapshot, target.c_str(), options, &exportJob.progress, &exportJob.cancel,
                                             msg, sizeof msg);
        exportJob.ok = ok;
        if (!ok) exportJob.message = msg;
        exportJob.done.store(true);
    });
    return true;
}

App::~App() {
    if (exportJob.thread.joinable()) {
        exportJob.cancel.store(true);
        exportJob.thread.join();
    }
    doc.removePackageFolder();
}

void App::finishExport() {
    if (exportJob.thread.joinable()) exportJob.thread.join();
    exportJob.thread = std::thread();
    exportJob.done.store(false);
}

}  // namespace qd
