// The export job: a snapshot of the project rendered and encoded on one worker thread.
#include "app/app.h"
#include "export/mixdown_file.h"

namespace qd {

static const char* const kFormatExt[] = {".wav", ".flac", ".ogg", ".mp3", ".mp4"};

bool App::exportMixdown(const char* path) {
    if (exportThread.joinable()) return false;
    engine.stopAll();
    exportProgress.store(0.0f);
    exportCancel.store(false);
    exportDone.store(false);
    exportOk = false;
    exportMessage.clear();

    const int f = exportSettings.format >= 0 && exportSettings.format <= 4 ? exportSettings.format : 0;
    exportPath = withExtension(path ? path : "", kFormatExt[f]);
    jobOptions = exportSettings;
    if (exportFromPlayhead) {
        jobOptions.startSec = std::max(playhead, 0.0f);
        jobOptions.endSec = 0;
    }

    // The worker owns its copies; it touches only the job's atomics and result fields.
    exportThread = std::thread([this, snapshot = project, target = exportPath, options = jobOptions]() {
        char msg[512];
        msg[0] = 0;
        const bool ok = renderMixdown(engine, snapshot, target.c_str(), options, &exportProgress, &exportCancel,
                                             msg, sizeof msg);
        exportOk = ok;
        if (!ok) exportMessage = msg;
        exportDone.store(true);
    });
    return true;
}

App::~App() {
    if (exportThread.joinable()) {
        exportCancel.store(true);
        exportThread.join();
    }
    doc.removePackageFolder();
}

void App::finishExport() {
    if (exportThread.joinable()) exportThread.join();
    exportThread = std::thread();
    exportDone.store(false);
}

}  // namespace qd
