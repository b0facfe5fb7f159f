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

std::vector<std::string> packageSampleNames(const std::vector<Sample>& samples) {
    std::vector<std::string> names;
    std::set<std::string> given;
    for (const Sample& s : samples) {
        std::string base = fileLeaf(s.path);
        if (base.empty() || base == "." || base == "/") base = "sample.wav";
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

std::string packageSampleLeaf(const std::string& entryName) {
    size_t at = entryName.find("samples/");
    if (at == std::string::npos) return {};
    std::string rest = entryName.substr(at + 8);
    // Without separators, only "." and ".." could name something outside the folder.
    if (rest.empty() || rest == "." || rest == ".." || rest.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    return rest;
}

}  // namespace qd
