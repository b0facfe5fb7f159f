// A private HOME for one test, so the settings folder and the diagnostic
// dumps land in a scratch folder that is removed afterwards.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace qdtest {

struct TempHome {
    std::string path, old;
    bool hadOld = false;
    TempHome() {
        char tmpl[] = "/tmp/vandrel-home-XXXXXX";
        path = mkdtemp(tmpl);
        if (const char* h = std::getenv("HOME")) {
            old = h;
            hadOld = true;
        }
        setenv("HOME", path.c_str(), 1);
        mkdir((path + "/.config").c_str(), 0755);
    }
    ~TempHome() {
        if (hadOld) setenv("HOME", old.c_str(), 1);
        else unsetenv("HOME");
        std::system(("rm -rf '" + path + "'").c_str());
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    std::string configFolder() const { return path + "/.config/vandrel"; }
};

}  // namespace qdtest
