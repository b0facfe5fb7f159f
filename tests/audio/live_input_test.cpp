// Notes played live on a MIDI keyboard, through the sequencer: they start one
// block after they were played at their offset in it, sound through the live
// track's instrument with their velocity, ring while the key or the sustain
// pedal holds them, and are handed back at the song frame the player heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/sequencer.h"

namespace qd {
namespace {

constexpr int kRate = 44100;

// One MIDI track on the built-in synthesizer, with a note or none.
Project keysProject(bool withNote) {
    Project p;
    const int t = p.addTrack("Keys");
    Track* k = p.trackById(t);
    k->kind = kTrackMidi;
    k->instrument = "Class";
    k->program = 0;
    if (withNote) {
        p.addMidiNote(t, MidiNote{0, 60, 0.9f, 0.6f, 0.8f});
        p.addMidiClip(MidiPatternClip{0, t, 0.0f, 2.0f, 0});
    }
    return p;
}

struct LiveInput : ::testing::Test {
    std::unique_ptr<Sequencer> seq = std::make_unique<Sequencer>();
    std::unique_ptr<MidiEventQueue> queue = std::make_unique<MidiEventQueue>();
    int track = 0;
    double sentAt = 0;  // the clock when the last event was sent

    void start(const Project& p) {
        track = p.tracks.front().id;
        seq->input.store(queue.get());
        PlanOptions o;
        o.liveTrack = track;
        seq->publish(p, nullptr, o);
    }
    // An event played `ago` seconds before the next block is asked for.
    void send(uint8_t status, int data1, int data2, double ago = 10.0) {
        sentAt = midiInputClock();
        ASSERT_TRUE(queue->push({sentAt - ago, status, uint8_t(data1), uint8_t(data2)}));
    }
    std::vector<float> block(int frames) {
        std::vector<float> out(size_t(frames), 1.0f);
        seq->render(out.data(), frames);
        return out;
    }
};

long firstSound(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > 1e-7f) return long(i);
    return -1;
}

float peak(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
    float m = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

TEST_F(LiveInput, StoppedTheNoteStartsAtItsOffsetInTheNextBlockAndEndsAfterItsRelease) {
    start(keysProject(false));
    EXPECT_EQ(peak(block(512)), 0.0f);  // nothing played: silence
    // Played 300 frames before the block is asked for: 300 frames before its end.
    send(0x90, 60, 100, 300.0 / kRate);
    const std::vector<float> a = block(1024);
    // The time between sending and rendering moves the note that much earlier
    // (a slow, instrumented build takes several frames).
    const long late = long(std::ceil((midiInputClock() - sentAt) * kRate));
    const long at = firstSound(a);
    EXPECT_GE(at, 1024 - 300 - 2 - late);  // the synthesizer's first value is 0
    EXPECT_LE(at, 1024 - 300 + 1);
    std::vector<float> held = block(kRate / 2);
    EXPECT_GT(peak(held, held.size() - 2000), 0.01f) << "a held key keeps sounding";
    send(0x80, 60, 0);
    block(kRate * 2);  // its release (a second at most) and more
    EXPECT_EQ(peak(block(4096)), 0.0f) << "a released note falls silent";
    EXPECT_TRUE(seq->current->plays.front()->voices.empty());
}

TEST_F(LiveInput, VelocityScalesTheNoteAndTheSustainPedalHoldsIt) {
    start(keysProject(false));
    send(0x90, 64, 127);
    const float loud = peak(block(8192));
    send(0x80, 64, 0);
    block(kRate * 2);
    send(0x90, 64, 32);
    const float soft = peak(block(8192));
    EXPECT_NEAR(loud / soft, 127.0 / 32.0, 0.05);
    // The pedal down, the key let go: it rings on until the pedal is let go.
    send(0xB0, 64, 127);
    send(0x80, 64, 0);
    block(kRate);
    EXPECT_GT(peak(block(2048)), 0.001f);
    send(0xB0, 64, 0);
    block(kRate * 2);
    EXPECT_EQ(peak(block(4096)), 0.0f);
}

TEST_F(LiveInput, NotesPlayedWhileTheSongPlaysAreCapturedWhereTheyWereHeard) {
    start(keysProject(true));
    seq->capture.store(true);
    seq->play(kRate);  // from one second
    block(256);
    send(0x90, 67, 90, 0.0);  // played as the block ending at frame kRate + 256 was heard
    block(256);
    send(0x80, 67, 0, 0.0);
    block(256);
    LiveNoteEvent on, off;
    ASSERT_TRUE(seq->captured.pop(on));
    ASSERT_TRUE(seq->captured.pop(off));
    EXPECT_EQ(on.key, 67);
    EXPECT_EQ(on.velocity, 90);
    EXPECT_EQ(off.velocity, 0);
    // Heard at the end of the block before the one it sounds in (no device latency here).
    EXPECT_NEAR(double(on.frame), double(kRate + 255), 2.0);
    EXPECT_NEAR(double(off.frame - on.frame), 256.0, 2.0);
}

TEST_F(LiveInput, PlayAndStopLetLiveNotesRingOnAndPlannedOnesStop) {
    start(keysProject(true));
    send(0x90, 72, 100);
    block(1024);
    seq->play(0);
    block(1024);
    const TrackPlay& tp = *seq->current->plays.front();
    ASSERT_EQ(tp.voices.size(), 1u);
    EXPECT_EQ(tp.voices.front().liveKey, 72);
    seq->seek(long(0.95 * kRate));  // inside the planned note: it joins
    block(256);
    EXPECT_EQ(tp.voices.size(), 2u);
    seq->stop();
    const std::vector<float> after = block(1024);
    ASSERT_EQ(tp.voices.size(), 1u) << "the planned note stops, the held key does not";
    EXPECT_EQ(tp.voices.front().liveKey, 72);
    EXPECT_GT(peak(after, 900), 0.001f);
}

// A note that still sounds when the loop jumps back rings on from where it was.
TEST(SequencerLoop, NotesRingOnOverTheJump) {
    Project p = keysProject(true);  // a note from 0.9 s to 1.5 s
    Sequencer plain;
    plain.publish(p, nullptr);
    plain.play(0);
    std::vector<float> ref(size_t(kRate * 12 / 10));
    plain.render(ref.data(), int(ref.size()));

    p.loopEnabled = true;
    p.loopStart = 0.0f;
    p.loopEnd = 1.0f;
    Sequencer looped;
    looped.publish(p, nullptr);
    looped.play(0);
    std::vector<float> out(ref.size());
    looped.render(out.data(), int(out.size()));
    const size_t jump = size_t(frameAt(1.0, kRate));
    for (size_t k = 0; k < 2000; ++k) ASSERT_EQ(out[jump + k], ref[jump + k]) << "frame " << k << " after the jump";
}

}  // namespace
}  // namespace qd
