// The recovery copy: while the project has unsaved changes it is also written,
// atomically, to a file of this instance in the settings folder, so a crash, a
// kill or a logout loses at most the last half minute of work. At the next start
// a copy whose instance has ended is offered back.
//
// Each instance names its copy "recovery-<pid>-<start time>.qdmp" and holds an
// flock on the matching ".lock" file for as long as it runs; the kernel drops the
// lock when the process ends in any way, so a copy whose lock can be taken was
// left behind.
#include <dirent.h>
#include <fcntl.h>
#include <imgui.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/app.h"
#include "model/file_io.h"

namespace qd {

static const char kRecoveryPrefix[] = "recovery-";
static const char kRecoveryExt[] = ".qdmp";
static const char kOriginLine[] = "recoveryOf ";  // the project reader skips this line

static bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

static std::string lockPathOf(const std::string& copy) {
    return copy.substr(0, copy.size() - (sizeof kRecoveryExt - 1)) + ".lock";
}

// True when no running instance holds the lock of `lockPath` (or it does not exist).
static bool lockIsFree(const std::string& lockPath) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

static double recoveryNow(const App& app) { return app.recovery.clock ? app.recovery.clock() : steadySeconds(); }

void startRecovery(App& app) {
    const std::string dir = configDir();
    char id[64];
    static int instance = 0;  // several Apps in one process (tests) get files of their own too
    std::snprintf(id, sizeof id, "%s%ld-%lld-%d", kRecoveryPrefix, long(getpid()), (long long)std::time(nullptr),
                  ++instance);
    app.recovery.path = dir + "/" + id + kRecoveryExt;
    app.recovery.lockFd = ::open(lockPathOf(app.recovery.path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (app.recovery.lockFd >= 0) ::flock(app.recovery.lockFd, LOCK_EX | LOCK_NB);

    // Copies left behind: the newest is offered; lock files of ended instances without a copy are tidied.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    time_t newest = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.rfind(kRecoveryPrefix, 0) != 0) continue;
        std::string path = dir + "/" + name;
        if (path == app.recovery.path || path == lockPathOf(app.recovery.path)) continue;
        if (endsWith(name, ".lock")) {
            std::string copy = path.substr(0, path.size() - 5) + kRecoveryExt;
            if (::access(copy.c_str(), F_OK) != 0 && lockIsFree(path)) ::unlink(path.c_str());
            continue;
        }
        if (!endsWith(name, kRecoveryExt) || !lockIsFree(lockPathOf(path))) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (app.recovery.offer.empty() || st.st_mtime > newest) {
            newest = st.st_mtime;
            app.recovery.offer = path;
        }
    }
    ::closedir(d);
    if (app.recovery.offer.empty()) return;
    char when[64];
    std::tm tm {};
    localtime_r(&newest, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    app.recovery.offerTime = when;
    app.recovery.popupPending = true;
}

void recoveryTick(App& app) {
    if (!app.recovery.enabled || app.recovery.path.empty()) return;
    if (!app.projectModified()) {
        if (app.recovery.onDisk) removeRecovery(app);  // undone back to the saved state
        app.recovery.changeSeen = -1;
        return;
    }
    if (app.recovery.onDisk && app.recovery.position == app.history.position() && app.recovery.outside == app.unsaved.outsideEdits) {
        app.recovery.changeSeen = -1;
        return;
    }
    const double now = recoveryNow(app);
    if (app.recovery.changeSeen < 0) app.recovery.changeSeen = now;
    if (now - app.recovery.changeSeen >= RecoveryState::kInterval) writeRecovery(app);
}

bool writeRecovery(App& app) {
    if (app.recovery.path.empty()) return false;
    // Sample paths absolute: the copy lives in another folder than the project.
    char cwd[4096];
    const std::string here = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    std::string text = app.buildProjectText([&here](const Sample& s) {
        return s.path.empty() || s.path[0] == '/' ? s.path : here + "/" + s.path;
    });
    text += std::string(kOriginLine) + "\"" + esc(app.project.path) + "\"\n";
    if (!writeFileAtomic(app.recovery.path, text.data(), text.size())) {
        if (!app.recovery.writeWarned)  // said once: the copy is tried again after every change
            std::fprintf(stderr, "vandrel: cannot write the recovery copy in %s: %s\n", dirOf(app.recovery.path).c_str(),
                         std::strerror(errno));
        app.recovery.writeWarned = true;
        return false;
    }
    app.recovery.onDisk = true;
    app.recovery.position = app.history.position();
    app.recovery.outside = app.unsaved.outsideEdits;
    app.recovery.changeSeen = -1;
    return true;
}

void removeRecovery(App& app) {
    if (!app.recovery.path.empty()) ::unlink(app.recovery.path.c_str());
    app.recovery.onDisk = false;
    app.recovery.changeSeen = -1;
}

void stopRecovery(App& app) {
    if (app.recovery.path.empty()) return;
    // A quit signal (a logout, `kill`) leaves no time to ask: unsaved work stays in
    // the copy. Every other end was chosen (Quit after the question, a frame limit).
    if (app.quitSignal != 0 && app.projectModified()) {
        writeRecovery(app);
    } else {
        removeRecovery(app);
        ::unlink(lockPathOf(app.recovery.path).c_str());
    }
    if (app.recovery.lockFd >= 0) ::close(app.recovery.lockFd);
    app.recovery.lockFd = -1;
    app.recovery.path.clear();
}

static void forgetOffer(App& app, bool removeFile) {
    if (removeFile) {
        ::unlink(app.recovery.offer.c_str());
        ::unlink(lockPathOf(app.recovery.offer).c_str());
    }
    app.recovery.offer.clear();
    app.recovery.offerTime.clear();
    app.recovery.popupPending = false;
}

bool restoreRecovery(App& app) {
    if (app.recovery.offer.empty()) return false;
    std::string text;
    std::string origin;
    if (readFileText(app.recovery.offer, text)) {
        size_t at = text.rfind(std::string("\n") + kOriginLine);
        if (at != std::string::npos) {
            const char* cursor = text.c_str() + at + 1 + (sizeof kOriginLine - 1);
            std::string value;
            if (nextToken(cursor, value)) origin = value;
        }
    }
    if (!app.openProjectPath(app.recovery.offer)) {  // the copy stays for another try; the toast says why
        forgetOffer(app, false);
        return false;
    }
    // The restored work is unsaved, and Save goes where the user saved it before.
    app.project.path = origin;
    app.noteOutsideEdit();
    writeRecovery(app);  // this instance's copy holds it before the old one goes
    forgetOffer(app, true);
    app.toast("Restored unsaved work");
    return true;
}

void declineRecovery(App& app) { forgetOffer(app, true); }


}  // namespace qd
