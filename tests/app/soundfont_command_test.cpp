#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "instruments/soundfont_build.h"

using namespace qd;

namespace {

std::string writeBank(const std::string& dir, const char* leaf, const Bytes& b) {
    const std::string path = dir + "/" + leaf;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace

TEST(SoundFontCommand, LoadsKeepsEveryBankAndReportsInTheToast) {
    const std::string dir = std::filesystem::temp_directory_path() / "sf2_command_test";
    std::filesystem::create_directories(dir);
    App app;

    const std::string first = writeBank(dir, "Keys.sf2", buildSoundFont(testSoundFontBuild()));
    ASSERT_TRUE(app.selectSoundFont(first));
    EXPECT_EQ(app.statusText, "SoundFont 'Keys' loaded (1 regions, 1 skipped)");
    EXPECT_FLOAT_EQ(app.statusTime, 3.0f);
    EXPECT_EQ(app.soundFontPath, first);
    ASSERT_EQ(app.soundFonts.size(), 1u);
    const SoundFont* kept = app.soundFonts[0].get();

    Sf2Build plain = testSoundFontBuild();
    plain.samples[1].type = 1;
    const std::string second = writeBank(dir, "Pads.sf2", buildSoundFont(plain));
    ASSERT_TRUE(app.selectSoundFont(second));
    EXPECT_EQ(app.statusText, "SoundFont 'Pads' loaded (2 regions)");
    ASSERT_EQ(app.soundFonts.size(), 2u);
    EXPECT_EQ(app.soundFonts[0].get(), kept);  // earlier banks stay where they are

    const std::string broken = writeBank(dir, "Broken.sf2", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_FALSE(app.selectSoundFont(broken));
    EXPECT_EQ(app.statusText, "SoundFont failed: Not a SoundFont (missing 'sfbk')");
    EXPECT_EQ(app.soundFonts.size(), 2u);
    EXPECT_EQ(app.soundFontPath, second);

    EXPECT_FALSE(app.selectSoundFont(dir + "/none.sf2"));
    EXPECT_EQ(app.statusText, "SoundFont failed: Cannot open '" + dir + "/none.sf2'");
    std::filesystem::remove_all(dir);
}

TEST(SoundFontCommand, BrowserLoadSoundFontPurposeLoadsTheChosenFile) {
    const std::string dir = std::filesystem::temp_directory_path() / "sf2_dispatch_test";
    std::filesystem::create_directories(dir);
    App app;
    app.dialogPurpose = kPurposeLoadSoundFont;
    app.fileDialog.result = writeBank(dir, "Chosen.sf2", buildSoundFont(testSoundFontBuild()));
    app.dispatchDialogResult();
    EXPECT_EQ(app.soundFonts.size(), 1u);
    EXPECT_EQ(app.dialogPurpose, kPurposeNone);
    std::filesystem::remove_all(dir);
}
