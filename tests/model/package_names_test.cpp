// Package naming: the folder inside the archive, sample file names, safe entry names.
#include <gtest/gtest.h>

#include "model/package.h"

using namespace qd;

TEST(PackageNames, FolderName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/pkg.vdp", "pkg"},           {"/tmp/My Song-2_b.vdp", "My Song-2_b"},
        {"/tmp/a.b.vdp", "a_b"},           {"/tmp/ñ€!.vdp", "______"},
        {"/tmp/dir/", "project"},          {"pkg", "pkg"},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(packageFolderName(path), folder) << path;
}

TEST(PackageNames, SampleNamesAvoidClashes) {
    std::vector<Sample> pool(7);
    const char* paths[] = {"/a/kick.wav", "/b/kick.wav", "/c/kick.wav", "", "/x/", "/d/loop", "/e/loop"};
    for (size_t i = 0; i < pool.size(); ++i) pool[i].path = paths[i];
    EXPECT_EQ(packageSampleNames(pool), (std::vector<std::string>{"kick.wav", "kick_2.wav", "kick_3.wav", "sample.wav",
                                                                  "sample_2.wav", "loop", "loop_2"}));
}

TEST(PackageNames, OnlyPlainSampleNamesAreUnpacked) {
    const std::pair<std::string, std::string> cases[] = {
        {"pkg/samples/kick.wav", "kick.wav"},
        {"samples/a..b.wav", "a..b.wav"},
        {"x/samples/samples/k.wav", ""},  // rest has a "/"
        {"pkg/samples/../../evil", ""},
        {"pkg/samples/..", ""},
        {"pkg/samples/.", ""},
        {"pkg/samples/", ""},
        {"pkg/samples/a\\..\\b", ""},
        {std::string("pkg/samples/a\0b", 15), ""},
        {"pkg/project.qdmp", ""},
        {"/abs/samples/ok.wav", "ok.wav"},  // written inside the package folder all the same
    };
    for (const auto& [entry, leaf] : cases) EXPECT_EQ(packageSampleLeaf(entry), leaf) << entry;
}
