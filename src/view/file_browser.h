// The in-app file browser's state and rules: one modal window used for every
// "open" and "save" command. The App starts it with begin(), the window
// (fileDialogUI) draws it every frame while `open`, and the App reads `result`
// (empty = cancelled) in the frame fileDialogUI() returns true.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qd {

struct FileDialogState {
    bool open = false;
    bool saveMode = false;   // save: any name may be typed, every file is listed
    std::string title;       // window title, also the popup's id
    std::string filter;      // patterns separated by ';', e.g. "*.wav;*.flac"
    std::string dir;         // folder being listed
    std::string name;        // selected entry
    std::string result;      // chosen full path, set when the browser closes with a choice
    bool done = false;       // the browser closed
    bool cancelled = false;  // it closed without a choice
    std::vector<std::string> dirs;   // sub-folders of dir (with ".."), byte order
    std::vector<std::string> files;  // files of dir passing the filter, byte order
    char nameBuf[512] = {};
    char dirBuf[1024] = {};
    std::string shownDir;  // the dir last copied into dirBuf

    // Closes and empties everything.
    void reset();
    // Opens the browser at `start` (a folder, or a file whose folder is used;
    // falls back to the home folder). Null title/filter give "File" / "".
    void begin(bool save, const char* title, const char* filter, const char* start);
    // Re-reads dir (falls back to "/" when it cannot be listed).
    void pumpList();
    // The path a typed text stands for: "" and "~" are home, "~/x" is under home,
    // an absolute path is taken as it is, anything else lies inside `dir`.
    std::string resolve(const std::string& typed) const;
    // Goes to a typed path (resolved as above): a folder is entered; a file
    // (existing or not) in an existing folder enters that folder and puts the
    // last component into the name field.
    void navigate(const std::string& typed);
    // "[ OK ]" with a typed name: a name that resolves to an existing folder, or
    // ends in "/", enters that folder and chooses nothing; any other name is
    // chosen as its resolved path. True when the browser closes with a choice.
    bool submit(const std::string& typed);
    // Enters the parent folder ("/" stays "/").
    void goUp();
    // Ends the browser with pathJoin(dir, leaf) as its result.
    void choose(const std::string& leaf);
    void cancel();
};

// Copies `s` into the text field buffer `buf` of `size` bytes, cut to fit, always terminated.
void copyInto(char* buf, size_t size, const std::string& s);
// The user's home folder: $HOME, or "/" when unset (read once).
const std::string& homeDir();
// folder + "/" + name without doubling a trailing "/"; an empty folder gives name.
std::string pathJoin(const std::string& folder, const std::string& name);
// Filter rule of the browser (save mode is handled by the caller).
bool fileDialogFilterPasses(const std::string& filter, const std::string& fileName);

}  // namespace qd
