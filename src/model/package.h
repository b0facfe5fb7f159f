// Naming rules of project packages (".vdp"): the folder inside the archive, the
// sample file names, and which entries may be unpacked.
#pragma once
#include <string>
#include <vector>

#include "model/project.h"

namespace qd {

// The package file's name without folder and extension, with every character other
// than ASCII letters, digits, space, "-" and "_" replaced by "_"; "project" when empty.
std::string packageFolderName(const std::string& packagePath);

// One file name per pool sample, in pool order: the leaf of its path ("sample.wav"
// for an empty, "." or "/" leaf), with "_2", "_3", ... inserted before the extension
// when an earlier sample already has that name.
std::vector<std::string> packageSampleNames(const std::vector<Sample>& samples);

// One file name per bank the package carries, in the order given, by the same rule
// ("soundfont.sf2" for an empty leaf).
std::vector<std::string> packageBankNames(const std::vector<SoundFontRef>& banks);

// For an archive entry that holds a sample, the plain file name to unpack it as:
// the text after the first "samples/", which must be non-empty, free of "/", "\\"
// and NUL, and neither "." nor ".." (empty result = skip the entry).
std::string packageSampleLeaf(const std::string& entryName);
// The same for a bank: the text after the first "soundfonts/".
std::string packageBankLeaf(const std::string& entryName);

}  // namespace qd
