#include "model/package.h"

#include <set>

#include "model/paths.h"

namespace qd {

std::string packageFolderName(const std::string& packagePath) {
    std::string name = fileNameOf(packagePath);
    for (char& c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '-' || c == '_';
        if (!keep) c = '_';
    }
    return name.empty() ? "project" : name;
}

// Leaves of the paths, made unique with "_2", "_3", ... before the extension.
static std::vector<std::string> uniqueLeaves(const std::vector<std::string>& paths, const char* fallback) {
    std::vector<std::string> names;
    std::set<std::string> given;
    for (const std::string& path : paths) {
        std::string base = fileLeaf(path);
        if (base.empty() || base == "." || base == "/") base = fallback;
        std::string name = base;
        size_t dot = base.rfind('.');
        for (int k = 2; given.count(name); ++k) {
            std::string tag = "_" + std::to_string(k);
            name = dot == std::string::npos ? base + tag : base.substr(0, dot) + tag + base.substr(dot);
        }
        given.insert(name);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> packageSampleNames(const std::vector<Sample>& samples) {
    std::vector<std::string> paths;
    for (const Sample& s : samples) paths.push_back(s.path);
    return uniqueLeaves(paths, "sample.wav");
}

std::vector<std::string> packageBankNames(const std::vector<SoundFontRef>& banks) {
    std::vector<std::string> paths;
    for (const SoundFontRef& b : banks) paths.push_back(b.path);
    return uniqueLeaves(paths, "soundfont.sf2");
}

static std::string entryLeaf(const std::string& entryName, const std::string& folder) {
    size_t at = entryName.find(folder);
    if (at == std::string::npos) return {};
    std::string rest = entryName.substr(at + folder.size());
    // Without separators, only "." and ".." could name something outside the folder.
    if (rest.empty() || rest == "." || rest == ".." || rest.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    return rest;
}

std::string packageSampleLeaf(const std::string& entryName) { return entryLeaf(entryName, "samples/"); }
std::string packageBankLeaf(const std::string& entryName) { return entryLeaf(entryName, "soundfonts/"); }

}  // namespace qd
