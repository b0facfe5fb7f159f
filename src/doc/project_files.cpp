// Opening and saving project files.
#include "audio/fx/registry.h"
#include "audio/sample_loader.h"
#include "doc/document.h"
#include "model/file_io.h"
#include "model/paths.h"

namespace qd {

// The one place where opening a project decodes its samples.
static bool decodeProjectSample(const std::string& path, Sample& out) {
    char err[256];
    return loadAudioFile(path.c_str(), out, err, sizeof err, out.mono);
}

DocResult readProjectFile(const std::string& path, const TimeGrid& grid, Project& out) {
    std::string text;
    if (!readFileText(path, text)) return {false, "Cannot open project file"};
    out = Project{};
    out.path = absolutePath(path);  // however it was named: later saves go there whatever the working folder
    ProjectReadOptions opt;
    opt.dir = dirOf(out.path);
    opt.gridBpm = grid.bpm;
    opt.gridBeatsPerBar = grid.beatsPerBar;
    opt.decode = decodeProjectSample;
    readProjectText(text, opt, out);
    // The mono engine's effects played today's width-0 form; new ones default to full width.
    if (projectTextVersion(text) < 6)
        for (Track& t : out.tracks) fxStoreNarrowWidths(t.fx);
    return {true, "Project opened"};
}

// The open's message, followed by what went wrong with the project's banks.
static std::string withBankProblems(std::string message, const std::vector<std::string>& problems) {
    for (const std::string& p : problems) message += ". " + p;
    return message;
}

DocResult Document::openProject(const std::string& path, const TimeGrid& grid) {
    Project fresh;
    DocResult r = readProjectFile(path, grid, fresh);
    if (!r.ok) return r;
    replaceProject(std::move(fresh));
    bankProblems.clear();
    if (loadProjectBanks) loadProjectSoundFonts();
    r.message = withBankProblems(r.message, bankProblems);
    return r;
}

DocResult Document::openProjectOrPackage(const std::string& path, const TimeGrid& grid) {
    return extOf(path) == ".vdp" ? openPackage(path, grid) : openProject(path, grid);
}

DocResult Document::saveProject(const std::string& path) {
    std::string target = absolutePath(withExtension(path, ".qdmp"));
    std::string text = buildProjectText(project, relativePathMapper(dirOf(target)), relativeBankMapper(dirOf(target)));
    if (!writeFileAtomic(target, text.data(), text.size())) return {false, "Cannot write project file"};
    project.path = target;
    keepPackageFolderIfUsed(target);
    return {true, "Project saved"};
}

}  // namespace qd
