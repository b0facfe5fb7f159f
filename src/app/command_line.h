// What the command line asked for.
#pragma once
#include <string>

namespace qd {

// What the command line asked for, beyond the App members it sets directly.
struct CommandLine {
    std::string openPath;           // project or package to open after start-up
    std::string importPath;         // "--import"
    std::string exportPackagePath;  // "--export-package"
    bool exportOpen = false;        // "--export-open"
    bool portable = false;          // "--portable"
    bool hadWidth = false;
    // The first of "--help", "--version" or an unknown option ends start-up:
    // the usage or the version is printed, or the option is refused (exit 2).
    enum Stop { None, Help, Version, Unknown };
    Stop stop = None;
    std::string unknownOption;
};

// The usage text of "--help".
extern const char* const kCommandLineUsage;

// Where the user guide is installed: beside the program's own prefix when it
// runs from PREFIX/bin (PREFIX/share/doc/vandrel/guide.md), else under the
// prefix the build was configured with. "--help" ends with it.
std::string installedGuidePath();

}  // namespace qd
