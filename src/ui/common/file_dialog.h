// In-app file browser state.
#pragma once
#include <string>

namespace qd {

struct FileDialogState {
    bool open = false;
    bool saveMode = false;
    std::string title;
    std::string filter;
    std::string dir;
    std::string result;

    void reset() { *this = FileDialogState{}; }
    void begin(bool save, const char* t, const char* f, const char* start) {
        open = true;
        saveMode = save;
        title = t ? t : "";
        filter = f ? f : "";
        dir = start ? start : ".";
    }
};

}  // namespace qd
