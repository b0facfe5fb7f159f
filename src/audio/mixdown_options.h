// Export settings shared by the export dialog, the renderer and the writers; the
// renderer reads the range and rate, the writers the rest.
#pragma once
#include <string>

namespace qd {

struct MixdownOptions {
    int format = 0;          // 0 WAV, 1 FLAC, 2 Ogg, 3 MP3, 4 MP4 (music video)
    int bitDepth = 0;        // 0 16-bit, 1 24-bit, 2 32-bit float (FLAC: 16 for 0, else 24)
    int sampleRate = 44100;  // output and render rate in Hz
    bool dither = false;     // triangular dither before integer conversion
    int channels = 2;        // 2 stereo, 1 mono (the mean of left and right)
    double startSec = 0;     // render start in arrangement seconds
    double endSec = 0;       // render end; not above startSec means the end of the project
    int range = 0;           // what the export asks for: 0 the whole song, 1 the loop region (sets the two above)
    std::string title, artist, album, genre;  // empty means absent
    int year = 0;            // written only when above 0
    std::string comment;
    std::string coverPath;   // PNG or JPEG; empty means none
};

}  // namespace qd
