// The file browser's rules apart from its drawing: listing and filter, navigation.
#include "view/file_browser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qd {

namespace {

bool isDir(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text after the last '.', lower-cased; "" without a '.'.
std::string extAfterDot(const std::string& s) {
    size_t dot = s.rfind('.');
    return dot == std::string::npos ? std::string() : lower(s.substr(dot + 1));
}

// Folder of a path for begin(): "." without '/', "/" when the '/' leads.
std::string parentForStart(const std::string& s) {
    size_t slash = s.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return s.substr(0, slash);
}

}  // namespace

void copyInto(char* buf, size_t size, const std::string& s) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
}

const std::string& homeDir() {
    static const std::string home = [] {
        const char* h = std::getenv("HOME");
        return std::string(h ? h : "/");
    }();
    return home;
}

std::string pathJoin(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool fileDialogFilterPasses(const std::string& filter, const std::string& fileName) {
    if (filter.empty() || filter == "*.*" || filter == "*") return true;
    const std::string e = extAfterDot(fileName);
    size_t start = 0;
    while (start <= filter.size()) {
        size_t end = filter.find(';', start);
        if (end == std::string::npos) end = filter.size();
        std::string pat = filter.substr(start, end - start);
        start = end + 1;
        if (pat == "*.*" || pat == "*") return true;
        if (pat.find('.') == std::string::npos) {
            if (e.empty()) return true;
            continue;
        }
        std::string pe = extAfterDot(pat);
        if (pe == e || pe == "*") return true;
    }
    return false;
}

void FileDialogState::reset() { *this = FileDialogState{}; }

void FileDialogState::begin(bool save, const char* t, const char* f, const char* start) {
    open = true;
    saveMode = save;
    title = (t && *t) ? t : "File";
    filter = f ? f : "";
    std::string s = (start && *start) ? start : ".";
    if (isDir(s)) {
        dir = s;
    } else {
        std::string parent = parentForStart(s);
        dir = isDir(parent) ? parent : homeDir();
    }
    result.clear();
    name.clear();
    done = false;
    cancelled = false;
    nameBuf[0] = 0;
    shownDir.clear();
    pumpList();
}

void FileDialogState::pumpList() {
    dirs.clear();
    files.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) {
        dir = "/";
        d = opendir(dir.c_str());
        if (!d) return;
    }
    while (dirent* ent = readdir(d)) {
        std::string e = ent->d_name;
        if (e == ".") continue;
        if (e == "..") {
            dirs.push_back(e);
            continue;
        }
        struct stat st;
        if (stat(pathJoin(dir, e).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(e);
        } else if (saveMode || fileDialogFilterPasses(filter, e)) {
            files.push_back(e);
        }
    }
    closedir(d);
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    if (!name.empty()) copyInto(nameBuf, sizeof nameBuf, name);
}

std::string FileDialogState::resolve(const std::string& typed) const {
    if (typed.empty() || typed == "~") return homeDir();
    if (typed[0] == '~') return typed[1] == '/' ? pathJoin(homeDir(), typed.substr(2)) : homeDir() + typed.substr(1);
    if (typed[0] == '/') return typed;
    return pathJoin(dir, typed);
}

void FileDialogState::navigate(const std::string& typed) {
    std::string t = resolve(typed);
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    if (isDir(t)) {
        dir = t;
    } else {
        size_t slash = t.rfind('/');
        std::string parent = slash == std::string::npos ? "." : t.substr(0, slash);
        if (parent.empty()) parent = "/";
        if (isDir(parent)) {
            dir = parent;
            name = slash == std::string::npos ? t : t.substr(slash + 1);
            copyInto(nameBuf, sizeof nameBuf, name);
        }
    }
    pumpList();
}

bool FileDialogState::submit(const std::string& typed) {
    if (typed.empty()) return false;
    std::string p = resolve(typed);
    const bool folderForm = p.back() == '/';
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (isDir(p)) {
        dir = p;
        name.clear();
        nameBuf[0] = 0;
        pumpList();
        return false;
    }
    if (folderForm) return false;  // names a folder that does not exist: nothing to choose
    result = p;
    name.clear();
    cancelled = false;
    done = true;
    return true;
}

void FileDialogState::goUp() {
    std::string d = dir;
    if (d.empty() || d[0] != '/') {  // relative folders ("."): go up from where they really are
        char buf[PATH_MAX];
        if (realpath(d.empty() ? "." : d.c_str(), buf)) d = buf;
    }
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    size_t slash = d.rfind('/');
    d = (slash == std::string::npos || slash == 0) ? "/" : d.substr(0, slash);
    dir = d;
    pumpList();
}

void FileDialogState::choose(const std::string& leaf) {
    result = pathJoin(dir, leaf);
    name.clear();
    cancelled = false;
    done = true;
}

void FileDialogState::cancel() {
    cancelled = true;
    result.clear();
    done = true;
}

}  // namespace qd
