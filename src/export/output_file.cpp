#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qd {

namespace {

// The process umask, read without changing it (umask() itself is not thread-safe).
mode_t currentUmask() {
    mode_t mask = 022;
    if (FILE* s = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, s))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = (mode_t)std::strtoul(line + 6, nullptr, 8);
                break;
            }
        std::fclose(s);
    }
    return mask;
}

}  // namespace

void outputWriteError(const OutputFile& f, char* err, size_t errSize) {
    if (err && errSize) std::snprintf(err, errSize, "Could not write file: %s", f.target.c_str());
}

bool outputOpen(OutputFile& f, const char* target, const char* mode, char* err, size_t errSize) {
    f = OutputFile{};
    f.target = target ? target : "";
    // Same folder as the target, so the final rename stays on one file system.
    size_t slash = f.target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : f.target.substr(0, slash + 1);
    std::string leaf = f.target.substr(folder.size()).substr(0, 200);  // stay under NAME_MAX
    std::string tmpl = folder + "." + leaf + ".part-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        outputWriteError(f, err, errSize);
        return false;
    }
    // mkstemp makes the file private; a finished export gets ordinary permissions.
    fchmod(fd, 0666 & ~currentUmask());
    f.tmpPath = tmpl;
    f.fp = fdopen(fd, mode);
    if (!f.fp) {
        close(fd);
        unlink(f.tmpPath.c_str());
        f.tmpPath.clear();
        outputWriteError(f, err, errSize);
        return false;
    }
    return true;
}

bool outputWrite(OutputFile& f, const void* data, size_t bytes) {
    if (bytes == 0) return !f.failed;
    if (!f.fp || std::fwrite(data, 1, bytes, f.fp) != bytes) f.failed = true;
    return !f.failed;
}

bool outputCommit(OutputFile& f, char* err, size_t errSize) {
    bool ok = f.fp && !f.failed;
    if (f.fp) {
        if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) ok = false;
        if (ok && fsync(fileno(f.fp)) != 0) ok = false;
        if (std::fclose(f.fp) != 0) ok = false;
        f.fp = nullptr;
    }
    if (ok && std::rename(f.tmpPath.c_str(), f.target.c_str()) != 0) ok = false;
    if (!ok) {
        outputDiscard(f);
        outputWriteError(f, err, errSize);
        return false;
    }
    f.tmpPath.clear();
    return true;
}

void outputDiscard(OutputFile& f) {
    if (f.fp) {
        std::fclose(f.fp);
        f.fp = nullptr;
    }
    if (!f.tmpPath.empty()) {
        unlink(f.tmpPath.c_str());
        f.tmpPath.clear();
    }
}

}  // namespace qd
