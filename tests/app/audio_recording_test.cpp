// Recording the audio input onto a track, through SDL's disk driver (it reads a
// file as the input and writes what a sound card would play): the armed
// track's take streams to "<track> take 1.wav" beside the project, and when the
// song stops it is a pool sample and a clip on that track, as one undo step,
// its samples those of the input (clicks exactly half a second apart).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "support/temp_home.h"

namespace qd {
namespace {

TEST(AudioRecording, ATakeBecomesASampleAndAClipOnTheArmedTrack) {
    qdtest::TempHome home;
    const std::string in = home.path + "/in.raw";
    {
        std::vector<float> v(44100 * 12, 0.0f);
        for (size_t k = 0; k < v.size(); k += 22050) v[k] = 0.9f;  // a click every 500 ms
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 4));
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (home.path + "/out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);

    App app;
    app.project.path = home.path + "/song.qdmp";
    Sample bed;
    bed.rate = 44100;
    bed.name = "bed";
    bed.data.assign(44100 * 8, 0.0f);
    const int bedId = app.project.addSample(bed);
    const int drums = app.project.addTrack("Drums");
    app.project.addClip(Clip{0, bedId, drums, 0.0f, 8.0f, 0.0f, 8.0f});
    const int voice = app.project.addTrack("Voice");
    ASSERT_TRUE(app.engine.init("", 256));
    armAudioTrack(app, voice);
    ASSERT_TRUE(app.audioRec.input.isOpen()) << app.statusText;
    EXPECT_EQ(app.audioRec.armedTrack, voice);
    const size_t steps = app.history.entries.size();

    setRecordArmed(app, true);  // an audio track armed: the song starts
    EXPECT_TRUE(app.playing);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
    while (std::chrono::steady_clock::now() < end) {
        syncTransport(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(app.audioRec.active);
    EXPECT_TRUE(std::filesystem::exists(home.path + "/takes/Voice take 1.wav.part")) << "written while recording";
    stopTransport(app);
    app.engine.shutdown();
    app.audioRec.input.close();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIOFILEIN");

    EXPECT_FALSE(app.audioRec.active);
    ASSERT_EQ(app.history.entries.size(), steps + 1);
    EXPECT_EQ(app.history.entries.back().label, "Record take");
    const std::string wav = home.path + "/takes/Voice take 1.wav";
    EXPECT_TRUE(std::filesystem::exists(wav));
    EXPECT_FALSE(std::filesystem::exists(wav + ".part"));
    const Sample* take = nullptr;
    for (const Sample& s : app.project.samples)
        if (s.name == "Voice take 1") take = &s;
    ASSERT_NE(take, nullptr);
    EXPECT_GT(take->data.size(), 44100u);
    const Clip* clip = nullptr;
    for (const Clip& c : app.project.clips)
        if (c.sampleId == take->id) clip = &c;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->trackId, voice);
    // The whole take, less what the latency compensation puts before the song's start.
    EXPECT_NEAR(clip->srcEnd, float(take->data.size()) / 44100.0f, 1e-3);
    EXPECT_NEAR(clip->srcStart + clip->length, clip->srcEnd, 1e-3);
    EXPECT_LE(clip->srcStart, 0.05f);
    // The input's samples as they came: clicks exactly 22050 frames apart.
    std::vector<size_t> clicks;
    for (size_t i = 0; i < take->data.size(); ++i)
        if (take->data[i] > 0.5f) clicks.push_back(i);
    ASSERT_GE(clicks.size(), 3u);
    for (size_t k = 1; k < clicks.size(); ++k) EXPECT_EQ(clicks[k] - clicks[k - 1], 22050u) << k;
    // Undone, the take's clip goes.
    app.undo();
    EXPECT_EQ(app.project.clips.size(), 1u);
}

// A take cut short (its file still "....wav.part") is offered at the next
// start: kept, it is a pool sample in one undo step; discarded, its file goes.
TEST(AudioRecording, TakesCutShortAreOfferedKeptOrDiscarded) {
    qdtest::TempHome home;
    const std::string folder = configDir() + "/takes";
    std::filesystem::create_directories(folder);
    for (const char* name : {"Voice take 3", "Voice take 4"}) {
        AudioInput in;
        in.ring.reset(4096);
        TakeWriter w;
        std::string msg;
        ASSERT_TRUE(w.start(in, folder + "/" + name + ".wav.part", msg)) << msg;
        std::vector<float> b(1000, 0.25f);
        in.take(b.data(), 1000, 0.0);
        in.stopTaking();
        ASSERT_TRUE(w.finish());
    }
    App app;
    lookForOrphanTakes(app);
    ASSERT_EQ(app.audioRec.orphans.size(), 2u);
    EXPECT_TRUE(app.audioRec.orphanPopupPending);
    answerOrphanTake(app, true);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Voice take 3.wav"));
    ASSERT_EQ(app.project.samples.size(), 1u);
    EXPECT_EQ(app.project.samples.front().name, "Voice take 3");
    EXPECT_EQ(app.project.samples.front().data.size(), 1000u);
    EXPECT_EQ(app.history.entries.back().label, "Recover take");
    EXPECT_TRUE(app.audioRec.orphanPopupPending) << "the next one is offered";
    answerOrphanTake(app, false);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Voice take 4.wav.part"));
    EXPECT_EQ(app.project.samples.size(), 1u);
    EXPECT_FALSE(app.audioRec.orphanPopupPending);
    lookForOrphanTakes(app);
    EXPECT_TRUE(app.audioRec.orphans.empty());
}

}  // namespace
}  // namespace qd
