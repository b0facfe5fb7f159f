// Projects and packages keep their SoundFonts: saved, reopened in a fresh
// document, packed and moved, the banks come back and the render is the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "doc/document.h"
#include "doc/render_file.h"
#include "instruments/soundfont_build.h"
#include "model/project_file.h"
#include "support/files.h"

using namespace qd;
using qdtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Two banks that sound apart: "Keys" plays its tone at 8 kHz, "Pads" at 11025 Hz.
void writeBanks(const std::string& folder) {
    fs::create_directories(folder);
    Sf2Build keys = testSoundFontBuild();
    ASSERT_TRUE(qdtest::writeFile(folder + "/Keys.sf2", buildSoundFont(keys)));
    Sf2Build pads = testSoundFontBuild();
    pads.samples[0].rate = 11025;
    pads.presets[0].name = "Warm";
    ASSERT_TRUE(qdtest::writeFile(folder + "/Pads.sf2", buildSoundFont(pads)));
}

// Two MIDI tracks, one on each bank, a few notes each.
int addBankTrack(Project& p, const std::string& bank, int pitch) {
    const int id = p.addTrack(bank + " track");
    Track& t = *p.trackById(id);
    t.kind = kTrackMidi;
    t.instrument = bank;
    t.program = 0;
    for (int i = 0; i < 3; ++i) {
        MidiNote n;
        n.pitch = pitch + 2 * i;
        n.start = 0.25f * float(i);
        n.length = 0.2f;
        p.addMidiNote(id, n);
    }
    MidiPatternClip m;
    m.trackId = id;
    m.length = 1.0f;
    p.addMidiClip(m);
    return id;
}

std::vector<uint8_t> render(const Document& doc, const TempDir& dir, const std::string& name) {
    MixdownOptions o;
    o.sampleRate = 44100;
    const RenderResult r = renderToFile(doc, dir.file(name), o);
    EXPECT_TRUE(r.ok) << r.message;
    return qdtest::readBytes(dir.file(name));
}

struct ProjectSoundFonts : ::testing::Test {
    TempDir dir, out;
    Document doc;
    std::vector<uint8_t> before;
    void SetUp() override {
        writeBanks(dir.file("banks"));
        ASSERT_TRUE(doc.loadSoundFont(dir.file("banks/Keys.sf2")).ok);
        ASSERT_TRUE(doc.loadSoundFont(dir.file("banks/Pads.sf2")).ok);
        addBankTrack(doc.project, "Keys", 60);
        addBankTrack(doc.project, "Pads", 64);
        before = render(doc, out, "before.wav");
        ASSERT_GT(before.size(), 44u);
        ASSERT_TRUE(doc.saveProject(dir.file("song.qdmp")).ok);
    }
};

TEST_F(ProjectSoundFonts, SavedProjectNamesItsBanksAndReopensSoundingTheSame) {
    const std::string text = qdtest::readText(dir.file("song.qdmp"));
    EXPECT_NE(text.find("soundfont \"Keys\" \"banks/Keys.sf2\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("soundfont \"Pads\" \"banks/Pads.sf2\"\n"), std::string::npos) << text;

    Document fresh;
    const DocResult r = fresh.openProject(dir.file("song.qdmp"), TimeGrid{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Project opened");
    ASSERT_EQ(fresh.soundFonts.size(), 2u);
    EXPECT_NE(fresh.soundFontNamed("Keys"), nullptr);
    EXPECT_NE(fresh.soundFontNamed("Pads"), nullptr);
    EXPECT_EQ(render(fresh, out, "after.wav"), before);
    // The two banks sound apart: one bank for both tracks renders something else.
    Document one;
    ASSERT_TRUE(one.openProject(dir.file("song.qdmp"), TimeGrid{}).ok);
    one.project.tracks.back().instrument = "Keys";
    EXPECT_NE(render(one, out, "one.wav"), before);
}

TEST_F(ProjectSoundFonts, PackageCarriesTheBanksAndOpensAloneInAnEmptyFolder) {
    ASSERT_TRUE(doc.exportPackage(dir.file("song.vdp")).ok);
    TempDir elsewhere;
    fs::rename(dir.file("song.vdp"), elsewhere.file("moved.vdp"));
    fs::remove_all(dir.file("banks"));  // nothing outside the package is left to read

    Document fresh;
    const DocResult r = fresh.openPackage(elsewhere.file("moved.vdp"), TimeGrid{});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message.find("SoundFont"), std::string::npos) << r.message;
    ASSERT_EQ(fresh.soundFonts.size(), 2u);
    EXPECT_EQ(render(fresh, out, "package.wav"), before);
}

TEST_F(ProjectSoundFonts, MissingBankIsReportedOnceAndItsTracksKeepTheirSettings) {
    fs::rename(dir.file("banks/Keys.sf2"), dir.file("Keys.sf2"));
    Document fresh;
    const DocResult r = fresh.openProject(dir.file("song.qdmp"), TimeGrid{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Project opened. SoundFont 'Keys.sf2' not found: its tracks are silent");
    ASSERT_EQ(fresh.bankProblems.size(), 1u);
    ASSERT_EQ(fresh.soundFonts.size(), 1u);
    const Track& keys = fresh.project.tracks[fresh.project.tracks.size() - 2];
    EXPECT_EQ(keys.instrument, "Keys");
    EXPECT_EQ(keys.program, 0);
    // Silent, not played by the other bank; the Pads track still sounds.
    Document padsOnly;
    ASSERT_TRUE(padsOnly.openProject(dir.file("song.qdmp"), TimeGrid{}).ok);
    padsOnly.project.tracks[padsOnly.project.tracks.size() - 2].mute = true;
    const std::vector<uint8_t> silentKeys = render(fresh, out, "missing.wav");
    EXPECT_EQ(silentKeys, render(padsOnly, out, "pads.wav"));

    // Saved again, the project still names the bank; loaded later, the tracks are back.
    ASSERT_TRUE(fresh.saveProject(dir.file("again.qdmp")).ok);
    EXPECT_NE(qdtest::readText(dir.file("again.qdmp")).find("soundfont \"Keys\" \"banks/Keys.sf2\""),
              std::string::npos);
    ASSERT_TRUE(fresh.loadSoundFont(dir.file("Keys.sf2")).ok);
    EXPECT_EQ(render(fresh, out, "found.wav"), before);
}

TEST(ProjectSoundFontText, BankLinesProgramsAndOlderVersions) {
    Project p;
    const int id = p.addTrack("Piano");
    p.trackById(id)->kind = kTrackMidi;
    p.trackById(id)->instrument = "GM";
    p.trackById(id)->program = 300;  // a preset past the first 128
    p.useSoundFont("GM", "/banks/GM.sf2");
    p.useSoundFont("Unused", "/banks/Unused.sf2");
    const std::string text = buildProjectText(p, {}, relativeBankMapper("/banks"));
    EXPECT_NE(text.find("soundfont \"GM\" \"GM.sf2\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unused"), std::string::npos);  // no track plays it

    struct Case {
        const char* head;
        int program;
        size_t banks;
    } cases[] = {{"VANDREL_PROJECT 5\n", 300, 1}, {"VANDREL_PROJECT 4\n", 127, 1}, {"VANDREL_PROJECT 3\n", 127, 1}};
    for (const Case& c : cases) {
        std::string t = text;
        t.replace(0, t.find('\n') + 1, c.head);
        Project back;
        ProjectReadOptions opt;
        opt.dir = "/music";
        readProjectText(t, opt, back);
        ASSERT_EQ(back.tracks.size(), 1u) << c.head;
        EXPECT_EQ(back.tracks[0].program, c.program) << c.head;
        ASSERT_EQ(back.soundFonts.size(), c.banks) << c.head;
        EXPECT_EQ(back.soundFonts[0], (SoundFontRef{"GM", "/music/GM.sf2"}));
    }
}

}  // namespace
