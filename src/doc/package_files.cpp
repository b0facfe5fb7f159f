// Project packages: a stored zip of the project text and copies of its sample files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "doc/document.h"
#include "model/file_io.h"
#include "model/package.h"
#include "model/paths.h"
#include "model/zip.h"

namespace qd {

// True when `path` names something that exists but is not a regular file (a folder,
// a device such as /dev/null, a pipe): a package is never written beside or into it.
static bool existsButNotRegular(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

DocResult Document::exportPackage(const std::string& path) const {
    std::string target = withExtension(path, ".vdp");
    if (path.empty() || existsButNotRegular(path) || existsButNotRegular(target)) return {false, "Package export failed"};
    std::string folder = packageFolderName(target);
    std::vector<std::string> names = packageSampleNames(project.samples);
    std::map<int, size_t> poolIndex;
    for (size_t i = 0; i < project.samples.size(); ++i) poolIndex.emplace(project.samples[i].id, i);

    // The banks the tracks play travel too, in <folder>/soundfonts.
    std::vector<SoundFontRef> banks;
    for (const SoundFontRef& b : project.soundFonts)
        if (soundFontUsed(project, b.name)) banks.push_back(b);
    std::vector<std::string> bankNames = packageBankNames(banks);

    std::string text = buildProjectText(
        project,
        [&](const Sample& s) {
            auto it = poolIndex.find(s.id);
            return it == poolIndex.end() ? fileLeaf(s.path) : folder + "/samples/" + names[it->second];
        },
        [&](const SoundFontRef& r) {
            for (size_t i = 0; i < banks.size(); ++i)
                if (banks[i].name == r.name) return folder + "/soundfonts/" + bankNames[i];
            return fileLeaf(r.path);
        });
    std::vector<ZipEntry> entries;
    entries.push_back({folder + "/project.qdmp", std::vector<uint8_t>(text.begin(), text.end())});
    for (size_t i = 0; i < project.samples.size(); ++i) {
        ZipEntry e;
        if (!readFileBytes(project.samples[i].path, e.data)) continue;  // the text still names it
        e.name = folder + "/samples/" + names[i];
        entries.push_back(std::move(e));
    }
    for (size_t i = 0; i < banks.size(); ++i) {
        ZipEntry e;
        if (!readFileBytes(banks[i].path, e.data)) continue;  // opened, it says the bank is not found
        e.name = folder + "/soundfonts/" + bankNames[i];
        entries.push_back(std::move(e));
    }
    bool ok = zipWrite(target, entries);
    return {ok, ok ? "Package exported" : "Package export failed"};
}

// A folder path from an archive that is safe to create under the temporary folder:
// "/"-separated plain names, none empty, "." or "..", no backslash or NUL.
static bool safeRelativeFolder(const std::string& p) {
    if (p.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string("\\\0", 2)) != std::string::npos)
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Creates a new file (never following a link) and writes all bytes.
static bool writeNewFile(const std::string& path, const std::vector<uint8_t>& data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    return (::close(fd) == 0) && done == data.size();
}

DocResult Document::openPackage(const std::string& path, const TimeGrid& grid) {
    std::vector<ZipEntry> entries;
    std::string why;
    if (!zipRead(path, entries, &why))
        return {false, why.empty() ? std::string("Cannot open package (.vdp)") : "Cannot open package (.vdp): " + why};
    const ZipEntry* projectEntry = nullptr;
    for (const ZipEntry& e : entries)
        if (e.name.size() > 5 && e.name.compare(e.name.size() - 5, 5, ".qdmp") == 0) {
            projectEntry = &e;
            break;
        }
    if (!projectEntry) return {false, "Package has no project file"};
    // In TMPDIR when that is set, else /tmp.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmpdir && *tmpdir == '/' ? tmpdir : "/tmp") + "/qdvdpXXXXXX";
    if (!mkdtemp(tmpl.data())) return {false, "Cannot create temporary folder"};
    const std::string tmp = tmpl;

    // Samples go to <folder of the project entry>/samples inside the temporary folder;
    // a folder name that could lead elsewhere is not used.
    std::string base = tmp;
    size_t slash = projectEntry->name.rfind('/');
    std::string sub = slash == std::string::npos ? std::string() : projectEntry->name.substr(0, slash);
    if (safeRelativeFolder(sub)) {
        std::string dir = tmp;
        size_t start = 0;
        bool made = true;
        while (made && start <= sub.size()) {
            size_t next = sub.find('/', start);
            if (next == std::string::npos) next = sub.size();
            dir += "/" + sub.substr(start, next - start);
            made = ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
            start = next + 1;
        }
        if (made) base = dir;
    }
    std::string samplesDir = base + "/samples", banksDir = base + "/soundfonts";
    ::mkdir(samplesDir.c_str(), 0755);
    bool banksMade = false;
    for (const ZipEntry& e : entries) {
        if (&e == projectEntry) continue;
        std::string leaf = packageSampleLeaf(e.name);
        if (!leaf.empty()) {
            writeNewFile(samplesDir + "/" + leaf, e.data);  // failures are skipped
            continue;
        }
        leaf = packageBankLeaf(e.name);
        if (leaf.empty()) continue;
        if (!banksMade) banksMade = ::mkdir(banksDir.c_str(), 0755) == 0 || errno == EEXIST;
        writeNewFile(banksDir + "/" + leaf, e.data);
    }

    std::string projectFile = tmp + "/project.qdmp";
    Project fresh;
    if (!writeNewFile(projectFile, projectEntry->data) || !readProjectFile(projectFile, grid, fresh).ok) {
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
        return {false, "Package project failed to load"};
    }
    replaceProject(std::move(fresh));  // removes the previous package's folder
    packageFolder = tmp;
    bankProblems.clear();
    if (loadProjectBanks) loadProjectSoundFonts();
    char msg[256];
    std::snprintf(msg, sizeof msg, "Opened package (%s)", tmp.c_str());
    std::string text = msg;
    for (const std::string& p : bankProblems) text += ". " + p;
    return {true, text};
}

}  // namespace qd
