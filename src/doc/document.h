// The document: the project being edited, its undo history and the SoundFont
// banks loaded for it, with the file operations on them. No window, no engine:
// the App (and the command-line render) put these results on screen or stderr.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/soundfont.h"
#include "model/history.h"
#include "model/project.h"
#include "model/project_file.h"
#include "model/time_grid.h"

namespace qd {

// The outcome of a document operation; `message` is the line the user sees.
struct DocResult {
    bool ok = false;
    std::string message;
};

struct Document {
    Project project;
    History history;

    // Every bank loaded in this run, kept until the document ends: the engine and
    // the export worker hold plain pointers into them. The last one is current.
    std::vector<std::unique_ptr<SoundFont>> soundFonts;
    std::string soundFontPath;  // file of the last bank loaded
    // Opening a project loads the banks it names (off for a render told which bank to use).
    bool loadProjectBanks = true;
    // What the last open said about the project's banks: one line per bank that
    // could not be loaded ("SoundFont 'x.sf2' not found: its tracks are silent").
    std::vector<std::string> bankProblems;

    // The temporary folder an open package was unpacked into; removed when that
    // project is replaced and when the document ends, unless a saved project still
    // needs it (keepPackageFolderIfUsed).
    std::string packageFolder;

    // Called right before the project is replaced by an open or a new project
    // (the App stops the voices that point into the old pool's sample data).
    std::function<void()> beforeReplace;

    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() { removePackageFolder(); }

    void removePackageFolder();
    // A project saved into the unpacked folder, or saved anywhere while its samples
    // still come from there, needs that folder after the program ends.
    void keepPackageFolderIfUsed(const std::string& savedPath);

    // Puts a freshly read or cleared project in place with an empty history; the
    // previous package folder goes. `fresh` may be `project` itself.
    void replaceProject(Project&& fresh);

    // Reads the project file at `path` (its samples decoded) and puts it in place.
    // `grid` gives the pattern lengths of a file that names none.
    DocResult openProject(const std::string& path, const TimeGrid& grid);
    // Unpacks a ".vdp" package into a fresh temporary folder and opens its project.
    DocResult openPackage(const std::string& path, const TimeGrid& grid);
    // A path ending in ".vdp" opens as a package, anything else as a project file.
    DocResult openProjectOrPackage(const std::string& path, const TimeGrid& grid);
    // Replaces the project with an empty one holding the default tracks.
    DocResult newProject();
    // Writes the project text to `path` (".qdmp" added when missing) with sample
    // paths relative to it; the project takes that path.
    DocResult saveProject(const std::string& path);
    // Writes a package: the project text and a copy of every sample file.
    DocResult exportPackage(const std::string& path) const;

    // Loads a bank, makes it the current one and adds it to the project's banks;
    // the message says how many regions it has, or "SoundFont failed: ..." and why.
    DocResult loadSoundFont(const std::string& path);
    const SoundFont* currentSoundFont() const { return soundFonts.empty() ? nullptr : soundFonts.back().get(); }
    // Every loaded bank, oldest first (what the engine chooses from).
    std::vector<const SoundFont*> soundFontList() const;
    // The loaded bank of that name (the newest), or null.
    const SoundFont* soundFontNamed(const std::string& name) const;
    // Loads the banks the project names that are not loaded yet (a bank already
    // loaded from the same file is shared); fills bankProblems.
    void loadProjectSoundFonts();
};

// Reads a project file into `out` without touching any document.
DocResult readProjectFile(const std::string& path, const TimeGrid& grid, Project& out);

}  // namespace qd
