// MIDI input under a JACK server of its own (jackd with the dummy driver, no
// sound card): a sending client made here with libjack is listed as a port,
// Options > MIDI Input's command opens it and remembers it, and the notes and
// controller changes it sends arrive in the input queue, in order and stamped
// with their arrival times; what is not a note or a controller stays out.
// Without a server, listing and opening say so without a word on stderr.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "support/files.h"
#include "support/temp_home.h"

extern char** environ;

using namespace qd;

namespace {

// A jackd of this test's own (its name is the process id), stopped at the end.
struct JackServer {
    std::string name = "vandrel-test-" + std::to_string(getpid());
    pid_t pid = 0;
    bool up = false;
    int lock = -1;

    JackServer() {
        // One private server at a time: JACK servers starting together (tests
        // run in parallel) contend for the shared registry and may not come up.
        lock = open("/tmp/vandrel-test-jackd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0) flock(lock, LOCK_EX);
        jack_set_error_function([](const char*) {});  // "cannot connect" while the server starts
        jack_set_info_function([](const char*) {});
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::string nameArg = name;
        const char* argv[] = {"jackd", "-n", nameArg.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, "jackd", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return;
        for (int i = 0; i < 200 && !up; ++i) {  // up to 10 s for the server to answer (a busy machine)
            jack_status_t st;
            if (jack_client_t* c = jack_client_open("vandrel-wait", JackNoStartServer, &st)) {
                jack_client_close(c);
                up = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~JackServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int st;
            waitpid(pid, &st, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
        if (lock >= 0) close(lock);  // lets the next test's server start
    }
};

// A client with one MIDI output port that sends `events` in its next cycle once
// armed; `armed` falls once they are sent, and only then may they change.
struct Sender {
    struct Raw {
        uint32_t frame;
        std::vector<uint8_t> bytes;
    };
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::vector<Raw> events;
    std::atomic<bool> armed{false};

    Sender() {
        jack_status_t st;
        client = jack_client_open("vandrel-sender", JackNoStartServer, &st);
        if (!client) return;
        out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        jack_activate(client);
    }
    ~Sender() {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    static int process(jack_nframes_t n, void* arg) {
        Sender& s = *static_cast<Sender*>(arg);
        void* buf = jack_port_get_buffer(s.out, n);
        jack_midi_clear_buffer(buf);
        if (s.armed.load(std::memory_order_acquire)) {
            for (const Raw& e : s.events) jack_midi_event_write(buf, e.frame, e.bytes.data(), e.bytes.size());
            s.armed.store(false, std::memory_order_release);  // sent: the events may change
        }
        return 0;
    }
};

std::vector<MidiInputEvent> drain(MidiEventQueue& q, size_t want, double seconds) {
    std::vector<MidiInputEvent> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    MidiInputEvent e;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        if (q.pop(e)) got.push_back(e);
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // anything more that should not be there
    while (q.pop(e)) got.push_back(e);
    return got;
}

}  // namespace

TEST(MidiInputJack, NotesFromAJackClientArriveInTheQueue) {
    qdtest::TempHome home;
    JackServer server;
    ASSERT_TRUE(server.up) << "jackd (Debian jackd2) did not start";
    Sender sender;
    ASSERT_NE(sender.out, nullptr);
    const std::string port = "JACK: vandrel-sender:out";
    const std::vector<std::string> ports = listMidiInputPorts();
    ASSERT_NE(std::find(ports.begin(), ports.end(), port), ports.end()) << "not listed; ports: " << ports.size();

    App app;
    ASSERT_TRUE(chooseMidiInput(app, port)) << app.statusText;
    EXPECT_EQ(app.midiInput.port, port);
    EXPECT_EQ(app.statusText, "MIDI input: " + port);
    EXPECT_NE(qdtest::readText(configFilePath()).find("midiInput JACK:%20vandrel-sender:out\n"), std::string::npos);

    sender.events = {{0, {0x90, 60, 100}},  {5, {0xF8}},          // a clock tick: ignored
                     {10, {0xB0, 64, 127}}, {12, {0xC0, 5}},      // a program change: ignored
                     {20, {0x99, 36, 90}},  {30, {0x80, 60, 0}}, {40, {0xB3, 1, 33}}};
    const double before = midiInputClock();
    sender.armed = true;
    const std::vector<MidiInputEvent> got = drain(app.midiInput.queue, 5, 3.0);
    const double after = midiInputClock();
    struct Want {
        uint8_t status, d1, d2;
    } const want[] = {{0x90, 60, 100}, {0xB0, 64, 127}, {0x99, 36, 90}, {0x80, 60, 0}, {0xB3, 1, 33}};
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, want[i].status) << i;
        EXPECT_EQ(got[i].data1, want[i].d1) << i;
        EXPECT_EQ(got[i].data2, want[i].d2) << i;
        EXPECT_GE(got[i].time, before) << i;
        EXPECT_LE(got[i].time, after) << i;
        if (i > 0) {
            EXPECT_GE(got[i].time, got[i - 1].time) << i;
        }
    }
    EXPECT_EQ(app.midiInput.queue.dropped(), 0u);
    std::printf("5 events through JACK, %.2f ms from sending to the last arrival\n", (got.back().time - before) * 1000);

    // A fresh start with the settings file opens the same port again.
    App next;
    next.loadConfig();
    EXPECT_EQ(next.midiChoice.remembered, port);
    openRememberedMidiInput(next);
    EXPECT_EQ(next.midiInput.port, port) << next.statusText;
    next.midiInput.close();

    ASSERT_TRUE(chooseMidiInput(app, ""));
    EXPECT_EQ(app.midiInput.port, "");
    EXPECT_EQ(qdtest::readText(configFilePath()).find("midiInput"), std::string::npos);
}

namespace {

// Mono view of a float stereo take (the mean of both channels).
std::vector<float> readTake(const std::string& path) {
    const std::string raw = qdtest::readText(path);
    std::vector<float> lr(raw.size() / sizeof(float));
    std::memcpy(lr.data(), raw.data(), lr.size() * sizeof(float));
    std::vector<float> mono(lr.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (lr[2 * i] + lr[2 * i + 1]);
    return mono;
}

// Frames where sound starts after at least 50 ms of silence.
std::vector<long> onsets(const std::vector<float>& v) {
    std::vector<long> out;
    long quiet = 1 << 30;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::fabs(v[i]) > 1e-4f) {
            if (quiet > 2205) out.push_back(long(i));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

}  // namespace

// The whole way: a JACK client plays two short notes while the song plays with
// record armed through SDL's disk driver (what a sound card would play). They
// are heard as far apart as they were played, and recorded into the pattern
// as far apart again.
TEST(MidiInputJack, AKeyboardIsHeardAndRecordedInTime) {
    qdtest::TempHome home;
    JackServer server;
    ASSERT_TRUE(server.up) << "jackd (Debian jackd2) did not start";
    Sender sender;
    ASSERT_NE(sender.out, nullptr);
    const std::string take = home.path + "/take.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", take.c_str(), 1);

    App app;
    ASSERT_TRUE(chooseMidiInput(app, "JACK: vandrel-sender:out")) << app.statusText;
    const int track = addMidiTrack(app, "Keys");  // the built-in synthesizer
    addMidiPatternInstance(app, track, 0.0f);
    app.selectedMidiTrack = track;
    app.masterVolume = 1.0f;
    ASSERT_TRUE(app.engine.init("", 256));
    const double opened = midiInputClock();
    setRecordArmed(app, true);
    app.playhead = 0;
    startTransport(app);
    // The GUI's frames: the transport hands over and gathers what was recorded.
    auto frames = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            syncTransport(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    frames(0.3);
    double played[2];
    // The events are changed only once the client's cycle has sent the last ones.
    auto send = [&](std::vector<Sender::Raw> events, double& at) {
        while (sender.armed.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sender.events = std::move(events);
        at = midiInputClock();
        sender.armed.store(true, std::memory_order_release);
    };
    for (int k = 0; k < 2; ++k) {
        send({{0, {0x90, uint8_t(72 + k), 110}}}, played[k]);
        frames(0.1);
        double off = 0;
        send({{0, {0x80, uint8_t(72 + k), 0}}}, off);
        frames(k == 0 ? 0.6 : 1.2);  // the first note's release dies away before the second
    }
    stopTransport(app);
    app.engine.shutdown();
    const double closed = midiInputClock();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const double apart = played[1] - played[0];
    // The disk driver keeps its own pace (it waits whole milliseconds per block):
    // its frames are turned into seconds at the pace it kept.
    const std::vector<float> heardTake = readTake(take);
    const double pace = double(heardTake.size()) / (closed - opened) / 44100;
    ASSERT_NEAR(pace, 1.0, 0.25);
    // Left alone the driver keeps 256 frames per 5 ms less its work (about 1.1 of
    // real time); a busy machine holds it back unevenly, and its frames then no
    // longer measure the time the notes were played at.
    const bool steady = pace > 1.05;

    const std::vector<MidiNote>& notes = app.project.trackById(track)->notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 72);
    EXPECT_EQ(notes[1].pitch, 73);
    const double recordedApart = (notes[1].start - notes[0].start) / pace;
    // One JACK period (5.3 ms), one audio block (5.8 ms) and the disk driver's
    // uneven pace (it sleeps whole milliseconds) at most.
    const double slack = 0.02;
    if (steady) {
        EXPECT_NEAR(recordedApart, apart, slack);
        EXPECT_NEAR(notes[0].length / pace, 0.1, slack);
    }

    const std::vector<long> heard = onsets(heardTake);
    ASSERT_EQ(heard.size(), 2u) << "two notes in the take";
    const double heardApart = double(heard[1] - heard[0]) / 44100 / pace;
    if (steady) EXPECT_NEAR(heardApart, apart, slack);
    else std::printf("the device was held back (%.3f of real time): heard and played times not compared\n", pace);
    EXPECT_NEAR(heardApart, recordedApart, 0.001) << "recorded where they were heard";
    std::printf("played %.1f ms apart; heard %.1f ms, recorded %.1f ms apart (the device kept %.3f of real time)\n",
                apart * 1000, heardApart * 1000, recordedApart * 1000, pace);
}

TEST(MidiInputJack, WithoutAServerListingAndOpeningSaySoQuietly) {
    qdtest::TempHome home;
    setenv("JACK_DEFAULT_SERVER", ("vandrel-absent-" + std::to_string(getpid())).c_str(), 1);
    testing::internal::CaptureStderr();
    const std::vector<std::string> ports = listMidiInputPorts();
    App app;
    app.midiChoice.remembered = "JACK: gone:out";
    openRememberedMidiInput(app);
    MidiInput in;
    std::string alsaMsg, oddMsg;
    const bool alsa = in.open("ALSA: Nothing:0", alsaMsg);
    const bool odd = in.open("Keyboard", oddMsg);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("JACK_DEFAULT_SERVER");
    for (const std::string& p : ports) EXPECT_EQ(p.rfind("JACK: ", 0), std::string::npos) << p;
    EXPECT_EQ(app.midiInput.port, "");
    EXPECT_EQ(app.statusText, "MIDI input: no JACK server is running");
    EXPECT_EQ(app.midiChoice.remembered, "JACK: gone:out");  // kept for a later start
    EXPECT_FALSE(alsa);
    if (access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(alsaMsg, "MIDI input: no ALSA sequencer (/dev/snd/seq)");
    }
    EXPECT_FALSE(odd);
    EXPECT_EQ(oddMsg, "MIDI input: \"Keyboard\" is not an ALSA or JACK port");
    EXPECT_EQ(err, "");
}

TEST(MidiInputSettings, ThePortNameKeepsItsSpaces) {
    qdtest::TempHome home;
    App a;
    a.midiChoice.remembered = "ALSA: USB Keyboard:USB Keyboard MIDI 1 20:0";
    a.saveConfig();
    App b;
    b.loadConfig();
    EXPECT_EQ(b.midiChoice.remembered, a.midiChoice.remembered);
    // Spaces are written as %20, so the keys after it still read.
    ASSERT_TRUE(qdtest::writeText(configFilePath(), "viewW 1000\nmidiInput JACK:%20synth:in%20put\nviewW 1111\n"));
    App c;
    c.loadConfig();
    EXPECT_EQ(c.midiChoice.remembered, "JACK: synth:in put");
    EXPECT_EQ(c.win.w, 1111);
}
