// What the export dialog's settings form shows for a set of options.
#pragma once
#include <string>

#include "audio/mixdown_options.h"
#include "model/paths.h"
#include "model/project.h"

namespace qd {

inline constexpr const char* kExportFormats[] = {"WAV", "FLAC", "OGG", "MP3", "MP4 (video)"};
inline constexpr int kExportRates[] = {44100, 48000, 96000};
inline constexpr const char* kExportRateLabels[] = {"44100 Hz", "48000 Hz", "96000 Hz"};
inline constexpr const char* kExportBitDepths[] = {"16-bit", "24-bit", "32-bit float"};
inline constexpr const char* kExportExtensions[] = {".wav", ".flac", ".ogg", ".mp3", ".mp4"};
enum ExportRange { kExportWholeSong = 0, kExportLoopRegion = 1 };
inline constexpr const char* kExportRanges[] = {"Whole song", "Loop region"};
// The channel choices in the order shown; MixdownOptions::channels 2 and 1.
inline constexpr const char* kExportChannelLabels[] = {"Stereo", "Mono"};

// The project's loop region as a render range (whether on or off); false when it has none.
inline bool loopRegionRange(const Project& p, double& start, double& end) {
    if (!(p.loopStart >= 0 && p.loopEnd > p.loopStart)) return false;
    start = p.loopStart;
    end = p.loopEnd;
    return true;
}

// `o` with its range resolved to start and end seconds: the loop region renders
// exactly that span; the whole song keeps o's own start and end. False when the
// loop region is asked for and the project has none.
inline bool resolveExportRange(MixdownOptions& o, const Project& p) {
    if (o.range != kExportLoopRegion) return true;
    return loopRegionRange(p, o.startSec, o.endSec);
}

// The file name the export browser suggests: the project's file name with the
// format's extension, "Untitled" with it for a project never saved.
inline std::string exportFileName(const std::string& projectPath, int format) {
    const int f = format >= 0 && format <= 4 ? format : 0;
    const std::string stem = projectPath.empty() ? std::string() : fileNameOf(projectPath);
    return (stem.empty() ? std::string("Untitled") : stem) + kExportExtensions[f];
}

struct ExportFormView {
    int format = 0;          // shown format (a stored 5 or more shows as WAV)
    bool bitDepthRow = false;
    int bitDepthItems = 0;   // 3 for WAV, 2 for FLAC
    int bitDepthShown = 0;   // a stored 32-bit float shows as 24-bit under FLAC
    bool ditherRow = false;
    int rateIndex = 0;
    int channelsIndex = 0;   // into kExportChannelLabels
    bool video = false;
    bool hasCover = false;
    bool canExport = true;   // MP4 needs a cover; a loop region export needs a loop region
    int range = 0;           // ExportRange
    bool noLoopRegion = false;  // the loop region is asked for and there is none
};

inline ExportFormView exportFormView(const MixdownOptions& o, bool hasLoopRegion = true) {
    ExportFormView v;
    v.format = o.format >= 0 && o.format <= 4 ? o.format : 0;
    v.bitDepthRow = v.format == 0 || v.format == 1;
    v.bitDepthItems = v.format == 0 ? 3 : 2;
    v.bitDepthShown = o.bitDepth >= 0 && o.bitDepth <= 2 ? o.bitDepth : 0;
    if (v.format == 1 && v.bitDepthShown == 2) v.bitDepthShown = 1;
    v.ditherRow = v.bitDepthRow && o.bitDepth != 2;
    v.rateIndex = o.sampleRate == 44100 ? 0 : (o.sampleRate == 96000 ? 2 : 1);
    v.channelsIndex = o.channels == 1 ? 1 : 0;
    v.video = v.format == 4;
    v.hasCover = !o.coverPath.empty();
    v.range = o.range == kExportLoopRegion ? kExportLoopRegion : kExportWholeSong;
    v.noLoopRegion = v.range == kExportLoopRegion && !hasLoopRegion;
    v.canExport = (!v.video || v.hasCover) && !v.noLoopRegion;
    return v;
}

}  // namespace qd
