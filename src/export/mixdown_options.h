// Export settings shared by the export dialog, the renderer and the writers.
#pragma once
#include <string>

namespace qd {

struct MixdownOptions {
    int format = 0;  // 0 WAV, 1 FLAC, 2 Ogg, 3 MP3, 4 MP4
    std::string coverPath;
};

}  // namespace qd
