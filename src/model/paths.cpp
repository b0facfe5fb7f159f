#include "model/paths.h"

#include <unistd.h>

#include <climits>

namespace qd {

std::string sl(const std::string& text) {
    std::string r = text;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Position of the extension's dot in `path`, or npos: the last "." of the file
// name that is not the name's first character.
static size_t extDot(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) return std::string::npos;
    return dot;
}

std::string withExtension(const std::string& path, const std::string& ext) {
    size_t dot = extDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string extOf(const std::string& path) {
    size_t dot = extDot(path);
    return dot == std::string::npos ? std::string() : sl(path.substr(dot));
}

bool extIs(const std::string& path, const char* ext) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    return sl(path.substr(dot)) == ext;
}

std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    // The working folder has no links or dot steps in it, so ".." right after it is its parent.
    std::string dir = cwd;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(at, end - at);
        if (step == "..") dir = dirOf(dir);
        else if (!step.empty() && step != ".") break;
        at = end + 1;
    }
    if (at >= path.size()) return dir;
    return (dir == "/" ? dir : dir + "/") + path.substr(at);
}

std::string fileLeaf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string fileNameOf(const std::string& path) {
    std::string leaf = fileLeaf(path);
    size_t dot = leaf.rfind('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

}  // namespace qd
