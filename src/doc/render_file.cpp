#include "doc/render_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "audio/engine.h"
#include "export/mixdown_file.h"
#include "model/paths.h"

namespace qd {

RenderResult renderToFile(const Document& doc, const std::string& output, const MixdownOptions& options,
                          std::atomic<float>* progress, std::atomic<bool>* cancel, const std::function<bool()>& stop) {
    RenderResult r;
    std::string staging;
    {
        std::string folder = dirOf(output);
        std::string tmpl =
            (folder.empty() ? std::string(".") : folder) + "/." + fileLeaf(output).substr(0, 200) + ".render-XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            r.message = "Could not write file: " + output;
            return r;
        }
        close(fd);
        staging = tmpl;
    }
    // An engine of its own: the render reads only the SoundFonts and the project.
    AudioEngine engine;
    engine.setSoundFonts(doc.soundFontList());
    if (const SoundFont* bank = doc.currentSoundFont()) engine.setSf2(bank, bank->name.c_str());
    char msg[512] = {0};
    bool ok = renderMixdown(engine, doc.project, staging.c_str(), options, progress, cancel, msg, sizeof msg);
    if ((cancel && cancel->load()) || (stop && stop())) {
        unlink(staging.c_str());
        r.cancelled = true;
        r.message = "Cancelled";
        return r;
    }
    if (ok && std::rename(staging.c_str(), output.c_str()) != 0) {
        ok = false;
        std::snprintf(msg, sizeof msg, "Could not write file: %s", output.c_str());
    }
    if (!ok) {
        unlink(staging.c_str());
        // The writer's messages name the private file; the user knows `output`.
        std::string text = msg;
        for (size_t at; (at = text.find(staging)) != std::string::npos;) text.replace(at, staging.size(), output);
        if (text.size() > sizeof msg - 1) text.resize(sizeof msg - 1);  // as long as the writer's own messages
        r.message = text.empty() ? "unknown error" : text;
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace qd
