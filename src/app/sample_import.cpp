// The import command: one audio file into the sample pool.
#include "app/app.h"
#include "audio/sample_loader.h"

namespace qd {

bool App::addSampleFile(const std::string& path) {
    Sample s;
    char err[256];
    if (!loadAudioFile(path.c_str(), s, err, sizeof err)) {
        toast(err, 3.0f);
        return false;
    }
    doChange("Import sample", [&] { project.addSample(std::move(s)); });
    toast("Loaded sample", 3.0f);
    return true;
}

}  // namespace qd
