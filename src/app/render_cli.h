// "vandrel --render PROJECT OUTPUT [options]": render a project to a file
// without a window, a sound device or the settings file.
#pragma once
#include <string>

#include "audio/mixdown_options.h"

namespace qd {

struct RenderRequest {
    std::string project;
    std::string output;           // OUTPUT with the format's extension
    std::string requestedOutput;  // OUTPUT as given
    std::string soundFont;
    MixdownOptions options;
};

// True when the command line asks for a render (its first argument is "--render").
bool isRenderCommand(int argc, char** argv);
// Parses the arguments after "--render". Returns 0 when valid, 2 for a usage
// error (missing arguments), 1 for a bad option value; `err` says why.
int parseRenderArgs(int argc, char** argv, RenderRequest& req, std::string& err);
// The whole command: returns the process exit code.
int runRenderCommand(int argc, char** argv);

}  // namespace qd
