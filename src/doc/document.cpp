// The document's state changes: replacing the project, the package folder's
// lifetime and the SoundFont banks.
#include "doc/document.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "model/paths.h"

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
    for (const SoundFontRef& b : project.soundFonts) used = used || b.path.rfind(inside, 0) == 0;
    if (used) packageFolder.clear();
}

void Document::replaceProject(Project&& fresh) {
    if (beforeReplace) beforeReplace();
    removePackageFolder();  // the samples are in memory; the unpacked copies go with the old project
    if (&fresh != &project) project = std::move(fresh);
    history.clear();
    project.removedSamples.clear();  // no undo step can bring them back now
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
    project.useSoundFont(bank->name, bank->path);
    soundFonts.push_back(std::move(bank));
    return {true, text};
}

std::vector<const SoundFont*> Document::soundFontList() const {
    std::vector<const SoundFont*> list;
    list.reserve(soundFonts.size());
    for (const auto& b : soundFonts) list.push_back(b.get());
    return list;
}

const SoundFont* Document::soundFontNamed(const std::string& name) const {
    for (auto it = soundFonts.rbegin(); it != soundFonts.rend(); ++it)
        if ((*it)->name == name) return it->get();
    return nullptr;
}

void Document::loadProjectSoundFonts() {
    bankProblems.clear();
    for (const SoundFontRef& ref : project.soundFonts) {
        const SoundFont* loaded = soundFontNamed(ref.name);
        if (loaded && loaded->path == ref.path) continue;
        const std::string leaf = fileLeaf(ref.path);
        struct stat st;
        if (::stat(ref.path.c_str(), &st) != 0) {
            bankProblems.push_back("SoundFont '" + leaf + "' not found: its tracks are silent");
            continue;
        }
        auto bank = std::make_unique<SoundFont>();
        char msg[512];
        if (!sf2Load(ref.path, *bank, msg, sizeof msg)) {
            bankProblems.push_back("SoundFont '" + leaf + "' unreadable (" + msg + "): its tracks are silent");
            continue;
        }
        bank->name = ref.name;  // the name the tracks know it by, whatever the file is called now
        soundFonts.push_back(std::move(bank));
    }
}

}  // namespace qd
