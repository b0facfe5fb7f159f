// Time-stretch that keeps the pitch: a clip's source section made longer or
// shorter by Rubber Band's offline engine at its highest quality (R3, "finer").
// The block renderer never stretches: the plan points a stretched clip at the
// stretched audio, its source positions mapped (stretchedClip), so it reads it
// as it would read a sample.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/project.h"

namespace qd {

// Which audio a clip's stretch is made of: the sample's frames [from, to) (the
// clip's section, widened to whole frames and by a margin) and the ratio. The data pointer tells
// a sample loaded again from the one before.
struct StretchKey {
    int sampleId = 0;
    const float* data = nullptr;
    long from = 0, to = 0;
    float ratio = 1.0f;
    bool operator==(const StretchKey&) const = default;
};

// The stretched frames of one key, in the sample's shape: `data` (mono or left)
// and `right` (empty when mono), at the sample's rate.
struct StretchedAudio {
    StretchKey key;
    std::vector<float> data;
    std::vector<float> right;
    uint32_t rate = 0;
    size_t bytes() const { return (data.size() + right.size()) * sizeof(float); }
};
using StretchedPtr = std::shared_ptr<const StretchedAudio>;

// True when the clip plays its source stretched.
inline bool clipStretched(const Clip& c) { return c.stretch != 1.0f; }

// Frames of the sample beyond the clip's section on either side that a stretch includes.
inline constexpr long kStretchMargin = 8192;

// The key of the clip's stretch over sample `s`.
StretchKey stretchKeyOf(const Sample& s, const Clip& c);

// Stretches the key's frames of `s` (whose data the key names) by its ratio at
// the highest quality: about round((to - from) * ratio) frames.
StretchedAudio stretchFrames(const Sample& s, const StretchKey& key);

// `c` as it reads `a` instead of its sample: its source section moved to where
// it lies in the stretched frames (by the ratio `a` was made with, so a stretch
// made for an earlier ratio keeps the clip's timing while a new one is made).
Clip stretchedClip(const Clip& c, const StretchedAudio& a);

}  // namespace qd
