// The document's state changes: replacing the project, the package folder's
// lifetime and the SoundFont banks.
#include "doc/document.h"

#include <cstdio>
#include <filesystem>

namespace qd {

void Document::removePackageFolder() {
    if (packageFolder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(packageFolder, ec);  // never follows links out of the folder
    packageFolder.clear();
}

void Document::keepPackageFolderIfUsed(const std::string& savedPath) {
    if (packageFolder.empty()) return;
    const std::string inside = packageFolder + "/";
    bool used = savedPath.rfind(inside, 0) == 0;
    for (const Sample& s : project.samples) used = used || s.path.rfind(inside, 0) == 0;
    if (used) packageFolder.clear();
}

void Document::replaceProject(Project&& fresh) {
    if (beforeReplace) beforeReplace();
    removePackageFolder();  // the samples are in memory; the unpacked copies go with the old project
    if (&fresh != &project) project = std::move(fresh);
    history.clear();
}

DocResult Document::newProject() {
    if (beforeReplace) beforeReplace();
    project.clear();
    addDefaultProjectTracks(project);
    replaceProject(std::move(project));
    return {true, "New project"};
}

DocResult Document::loadSoundFont(const std::string& path) {
    auto bank = std::make_unique<SoundFont>();
    char msg[512];
    if (!sf2Load(path, *bank, msg, sizeof msg)) return {false, std::string("SoundFont failed: ") + msg};
    soundFontPath = path;
    char text[512];
    if (bank->skipped > 0)
        std::snprintf(text, sizeof text, "SoundFont '%s' loaded (%d regions, %d skipped)", bank->name.c_str(),
                      int(bank->regions.size()), bank->skipped);
    else
        std::snprintf(text, sizeof text, "SoundFont '%s' loaded (%d regions)", bank->name.c_str(),
                      int(bank->regions.size()));
    soundFonts.push_back(std::move(bank));
    return {true, text};
}

}  // namespace qd
