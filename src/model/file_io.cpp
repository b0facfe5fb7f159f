/*
 * Writes files atomically through a hidden temporary file beside the target, and reads whole
 * regular files. AtomicFile::open makes the temporary and gives it the mode the target or a fresh
 * create would have. write appends only while no earlier write has failed. commit flushes, syncs,
 * closes and renames, and abort or the destructor removes any leftover temporary. writeFileAtomic
 * runs that sequence once, and readAll backs all three read functions.
 */
#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/paths.h"

namespace qd {

// The process umask, read without changing it (umask() would race other threads).
static mode_t currentUmask() {
    // Used when /proc cannot be read or has no Umask line.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The field is octal, so base 8; strtoul skips the whitespace after the colon.
                mask = mode_t(std::strtoul(line + 6, nullptr, 8)) & 0777;
                break;
            }
        std::fclose(f);
    }
    return mask;
}

bool AtomicFile::open(const std::string& path) {
    // Drops any earlier temporary, so reopening never leaks one.
    abort();
    target = path;
    failed = false;
    std::string leaf = fileLeaf(path);
    // The folder keeps its trailing slash: if fileLeaf gives "b.wav" for "a/b.wav", the template
    // is "a/.b.wav.tmp-XXXXXX".
    std::string dir = path.size() > leaf.size() ? path.substr(0, path.size() - leaf.size()) : std::string();
    std::string tmpl = dir + "." + leaf + ".tmp-XXXXXX";
    // mkstemp rewrites the six X characters in place, so the buffer must be writable.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    // Keep the permissions an ordinary create (or the file being replaced) would have.
    struct stat st;
    // For example, umask 022 gives 0644 for a new file.
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : (0666 & ~currentUmask());
    fchmod(fd, mode);
    f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    }
    tempPath = tmpl;
    return true;
}

bool AtomicFile::write(const void* data, size_t n) {
    if (!f || failed) return false;
    if (n && std::fwrite(data, 1, n, f) != n) failed = true;
    return !failed;
}

bool AtomicFile::commit() {
    if (!f) return false;
    // fclose runs even after an earlier failure, so the stream is always released.
    bool ok = !failed && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = (std::fclose(f) == 0) && ok;
    f = nullptr;
    // The temporary sits in the target's folder, so rename replaces the target in one step.
    if (ok) ok = std::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tempPath.c_str());
    tempPath.clear();
    return ok;
}

void AtomicFile::abort() {
    if (f) {
        std::fclose(f);
        f = nullptr;
    }
    if (!tempPath.empty()) {
        ::unlink(tempPath.c_str());
        tempPath.clear();
    }
}

// Opens without blocking (a FIFO would wait for a writer) and reads only regular
// files; `limit` bounds the size accepted.
template <class Buf>
static bool readAll(const std::string& path, Buf& out, uint64_t limit, bool* tooBig) {
    out.clear();
    if (tooBig) *tooBig = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && uint64_t(st.st_size) > limit) {
        if (tooBig) *tooBig = true;
        ok = false;
    }
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t done = 0;
        // A short read loops and EINTR retries; a zero return from a shrunken file ends in
        // failure.
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == out.size();
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

bool readFileBytesLimited(const std::string& path, std::vector<uint8_t>& out, uint64_t limit, bool* tooBig) {
    return readAll(path, out, limit, tooBig);
}
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out) { return readAll(path, out, UINT64_MAX, nullptr); }
bool readFileText(const std::string& path, std::string& out) { return readAll(path, out, UINT64_MAX, nullptr); }

bool makeFolders(const std::string& path, unsigned mode) {
    struct stat st;
    // Each '/' and the end mark a prefix, so "a/b" makes "a" and then "a/b"; starting at 1 skips
    // the root slash.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    }
    // The final stat rejects an existing path that is not a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeFileAtomic(const std::string& path, const void* data, size_t n) {
    AtomicFile af;
    if (!af.open(path)) return false;
    // The result is ignored because commit checks the failed flag.
    af.write(data, n);
    return af.commit();
}

}  // namespace qd
