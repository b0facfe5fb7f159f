// The project text: exact writer output, tokenizer, reader repairs and round trips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "model/project_file.h"

using namespace qd;

namespace {

// The value stored under `key`; NaN when there is none.
float stored(const TrackFX& fx, const char* key) {
    const float* v = fx.find(key);
    return v ? *v : NAN;
}

Project readText(const std::string& text, ProjectReadOptions opt = {}) {
    Project p;
    readProjectText(text, opt, p);
    return p;
}

}  // namespace

TEST(ProjectText, ExampleProjectIsByteExact) {
    Project p;
    p.addTrack("Sampler");
    Track& fx = *p.trackById(p.addTrack("Echo"));
    fx.fx.chain = {1, 0};
    fx.fx.set("reverb.size", 0.35f);
    fx.fx.set("delay.time", 0.1f);
    fx.pan = -0.25f;  // only a track off the centre gets a pan line
    EXPECT_EQ(buildProjectText(p, {}),
              "VANDREL_PROJECT 8\n"
              "bpm 120.000\n"
              "timesig 4 4\n"
              "nextid 3\n"
              "track 1 \"Sampler\" 0 0 1.000 00000000 fx c:\n"
              "track 2 \"Echo\" 0 0 1.000 00000000 fx c:1,0 delay.time=0.1 reverb.size=0.35\n"
              "pan 2 -0.25\n");
}

TEST(ProjectText, AppfAppendsLongText) {
    std::string s = "x";
    std::string big(5000, 'a');
    appf(s, "%s|%d", big.c_str(), 7);
    EXPECT_EQ(s, "x" + big + "|7");
}

TEST(ProjectText, EscapeAndTokenizerRoundTrip) {
    const std::string name = "a \"quoted\" back\\slash\nnew line";
    std::string line = "  \"" + esc(name) + "\"\tplain \"\" \"unterminated\\\"";
    const char* cur = line.c_str();
    std::string tok = "keep";
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, name);
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "plain");
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "");
    ASSERT_TRUE(nextToken(cur, tok));
    EXPECT_EQ(tok, "unterminated\"");
    tok = "keep";
    EXPECT_FALSE(nextToken(cur, tok));
    EXPECT_EQ(tok, "keep");
}

TEST(ProjectText, ReaderRepairsTempoAndMeter) {
    Project p = readText("VANDREL_PROJECT 3\nbpm 500\ntimesig 0 0\n");
    EXPECT_EQ(p.bpm, 120.0f);
    EXPECT_EQ(p.tsNum, 4);
    EXPECT_EQ(p.tsDen, 4);
    ASSERT_EQ(p.tracks.size(), 4u);  // no tracks in the file: the four default ones
    EXPECT_EQ(p.tracks[0].name, "Drum Rack");
}

namespace {

// A project that uses every field the file stores.
Project richProject() {
    Project p;
    p.bpm = 128;
    p.tsNum = 3;
    p.tsDen = 8;
    Sample s;
    s.path = "/data/a \"b\"\\c.wav";
    s.color = 0xFF112233;
    s.fadeInDefault = 0.05f;
    s.fadeOutDefault = 0.08f;
    int sid = p.addSample(s);
    int ta = p.addTrack("Drums \"A\" \\ B");
    Track& a = *p.trackById(ta);
    a.mute = true;
    a.gain = 0.8f;
    a.color = 0xFF00FF00;
    a.fx.chain = {4, 6, 0};
    a.fx.bypass = true;
    a.fx.set("delay.time", 0.125f);
    int tm = p.addTrack("Lead");
    Track& m = *p.trackById(tm);
    m.kind = kTrackMidi;
    m.solo = true;
    m.instrument = "Dazar";
    m.program = 3;
    m.transpose = 7;
    m.synth = {0.42f, 0.17f, 0.05f, 0.3f};
    m.fx.bypass = true;
    m.automation.push_back({0, {{0.0f, 0.0f}, {1.0f, 1.0f}}});
    m.automation.push_back({2, {{0.5f, 0.25f}}});
    p.addMidiNote(tm, {0, 60, 0.125f, 0.25f, 0.8f});
    p.addMidiNote(tm, {0, 67, 0.5f, 0.5f, 0.7f});
    Clip c;
    c.trackId = ta;
    c.sampleId = sid;
    c.start = 1;
    c.length = 2;
    c.srcStart = 0.5f;
    c.srcEnd = 1.5f;
    c.rate = 0.5f;
    c.gain = 1.5f;
    c.fadeIn = 0.1f;
    c.fadeOut = 0;
    c.fadeCurve = 2;
    c.reversed = true;
    c.name = "kick \"1\"";
    c.color = 0xFF43A047;
    c.note = "kick - hit 3\nsecond line \\";
    p.addClip(c);
    Clip locked = c;
    locked.id = 0;
    locked.pitchLock = true;
    locked.rate = 2;
    locked.length = 0.5f;
    locked.fadeIn = 0;
    p.addClip(locked);
    p.addMidiClip({0, tm, 2.0f, 0, 2.0f});
    p.addMidiClip({0, tm, 9.0f, 0, 1.0f});
    p.loopStart = 1;
    p.loopEnd = 1.5f;
    p.loopEnabled = false;
    return p;
}

}  // namespace

TEST(ProjectText, RichProjectRoundTrips) {
    Project p = richProject();
    std::string text = buildProjectText(p, {});
    EXPECT_NE(text.find(" fx c:4,6,0 "), std::string::npos);
    EXPECT_NE(text.find(" delay.time=0.125 B\n"), std::string::npos);
    EXPECT_NE(text.find(" B midi \"Dazar\" 3 7\nsyn "), std::string::npos);
    EXPECT_NE(text.find("0.100000 0.000000 2 1 FF43A047"), std::string::npos);
    EXPECT_NE(text.find("loop 1.000000 1.500000 0\n"), std::string::npos);

    ProjectReadOptions opt;
    opt.dir = "/elsewhere";
    Project q = readText(text, opt);
    EXPECT_EQ(q.bpm, 128.0f);
    EXPECT_EQ(q.tsNum, 3);
    EXPECT_EQ(q.tsDen, 8);
    EXPECT_EQ(q.nextId, p.nextId + 1);  // the stored counter counts as an id seen
    ASSERT_EQ(q.samples.size(), 1u);
    const Sample& s = q.samples[0];
    EXPECT_EQ(s.id, p.samples[0].id);
    EXPECT_EQ(s.path, p.samples[0].path);  // absolute: not resolved against the folder
    EXPECT_EQ(s.name, p.samples[0].path);  // undecodable: named by its path text
    EXPECT_EQ(s.color, 0xFF112233u);
    EXPECT_FLOAT_EQ(s.fadeInDefault, 0.05f);
    EXPECT_FLOAT_EQ(s.fadeOutDefault, 0.08f);

    ASSERT_EQ(q.tracks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Track& a = p.tracks[i];
        const Track& b = q.tracks[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.mute, a.mute);
        EXPECT_EQ(b.solo, a.solo);
        EXPECT_FLOAT_EQ(b.gain, a.gain);
        EXPECT_EQ(b.color, a.color);
        EXPECT_EQ(b.fx, a.fx);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.instrument, a.instrument);
        EXPECT_EQ(b.program, a.program);
        EXPECT_EQ(b.transpose, a.transpose);
        EXPECT_EQ(b.synth, a.synth);
        ASSERT_EQ(b.notes.size(), a.notes.size());
        for (size_t k = 0; k < a.notes.size(); ++k) {
            EXPECT_EQ(b.notes[k].id, a.notes[k].id);
            EXPECT_EQ(b.notes[k].pitch, a.notes[k].pitch);
            EXPECT_FLOAT_EQ(b.notes[k].start, a.notes[k].start);
            EXPECT_FLOAT_EQ(b.notes[k].length, a.notes[k].length);
            EXPECT_FLOAT_EQ(b.notes[k].velocity, a.notes[k].velocity);
        }
        ASSERT_EQ(b.automation.size(), a.automation.size());
        for (size_t k = 0; k < a.automation.size(); ++k) {
            EXPECT_EQ(b.automation[k].param, a.automation[k].param);
            ASSERT_EQ(b.automation[k].points.size(), a.automation[k].points.size());
            for (size_t j = 0; j < a.automation[k].points.size(); ++j) {
                EXPECT_FLOAT_EQ(b.automation[k].points[j].t, a.automation[k].points[j].t);
                EXPECT_FLOAT_EQ(b.automation[k].points[j].v, a.automation[k].points[j].v);
            }
        }
        EXPECT_EQ(b.clipIds, a.clipIds);
    }
    ASSERT_EQ(q.clips.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Clip& a = p.clips[i];
        const Clip& b = q.clips[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.trackId, a.trackId);
        EXPECT_EQ(b.sampleId, a.sampleId);
        EXPECT_FLOAT_EQ(b.start, a.start);
        EXPECT_FLOAT_EQ(b.length, a.length);
        EXPECT_FLOAT_EQ(b.srcStart, a.srcStart);
        EXPECT_FLOAT_EQ(b.srcEnd, a.srcEnd);
        EXPECT_FLOAT_EQ(b.rate, a.rate);
        EXPECT_EQ(b.pitchLock, a.pitchLock);
        EXPECT_FLOAT_EQ(b.gain, a.gain);
        EXPECT_EQ(b.name, a.name);
        EXPECT_FLOAT_EQ(b.fadeIn, a.fadeIn);
        EXPECT_FLOAT_EQ(b.fadeOut, a.fadeOut);
        EXPECT_EQ(b.fadeCurve, a.fadeCurve);
        EXPECT_EQ(b.reversed, a.reversed);
        EXPECT_EQ(b.color, a.color);
        EXPECT_EQ(b.note, a.note);
    }
    ASSERT_EQ(q.midiClips.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(q.midiClips[i].id, p.midiClips[i].id);
        EXPECT_EQ(q.midiClips[i].trackId, p.midiClips[i].trackId);
        EXPECT_FLOAT_EQ(q.midiClips[i].start, p.midiClips[i].start);
        EXPECT_FLOAT_EQ(q.midiClips[i].lengthBars, p.midiClips[i].lengthBars);
        EXPECT_FLOAT_EQ(q.midiClips[i].length, p.midiClips[i].length);
    }
    EXPECT_EQ(q.loopStart, 1.0f);
    EXPECT_EQ(q.loopEnd, 1.5f);
    EXPECT_FALSE(q.loopEnabled);
    // Writing the reloaded project gives the same text, apart from the raised counter.
    Project again = q;
    again.nextId = p.nextId;
    EXPECT_EQ(buildProjectText(again, {}), text);
}

TEST(ProjectText, StretchAndSampleTempoRoundTrip) {
    Project p;
    Sample s;
    s.path = "/loops/drums.wav";
    s.bpm = 100;
    const int sid = p.addSample(std::move(s));
    const int tid = p.addTrack("Loops");
    Clip stretched{};
    stretched.trackId = tid;
    stretched.sampleId = sid;
    stretched.length = 2.4f;
    stretched.srcEnd = 2.0f;
    stretched.stretch = 1.2f;
    stretched.rate = 1.0f;
    stretched.followTempo = true;
    const int a = p.addClip(stretched);
    Clip locked = stretched;
    locked.id = 0;
    locked.pitchLock = true;
    locked.rate = 2.0f;
    locked.length = 0.5f;
    locked.stretch = 0.5f;
    locked.followTempo = false;
    const int b = p.addClip(locked);
    Clip plain = stretched;
    plain.id = 0;
    plain.stretch = 1.0f;
    plain.followTempo = false;
    plain.length = 2.0f;
    p.addClip(plain);

    const std::string text = buildProjectText(p, {});
    EXPECT_NE(text.find("\ntempo 1 100.0000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nstretch " + std::to_string(a) + " 1.2000000 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nstretch " + std::to_string(b) + " 0.5000000 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nstretch " + std::to_string(p.clips[2].id)), std::string::npos);  // 1: no line

    const Project q = readText(text);
    EXPECT_FLOAT_EQ(q.samples[0].bpm, 100.0f);
    ASSERT_EQ(q.clips.size(), 3u);
    EXPECT_FLOAT_EQ(q.clips[0].stretch, 1.2f);
    EXPECT_TRUE(q.clips[0].followTempo);
    EXPECT_FLOAT_EQ(q.clips[0].rate, 1.0f);  // its speed follows from source, stretch and length
    EXPECT_FLOAT_EQ(q.clips[1].stretch, 0.5f);
    EXPECT_FLOAT_EQ(q.clips[1].rate, 2.0f);  // a locked pitch is stored
    EXPECT_FALSE(q.clips[1].followTempo);
    EXPECT_FLOAT_EQ(q.clips[2].stretch, 1.0f);
    Project again = q;
    again.nextId = p.nextId;  // (the stored counter counts as an id seen)
    EXPECT_EQ(buildProjectText(again, {}), text);

    // Older files have neither line and read as before; ratios out of range are left out.
    std::string old = text;
    old.replace(0, old.find('\n'), "VANDREL_PROJECT 5");
    std::string bad = old;
    for (std::string* t : {&old}) {
        size_t at;
        while ((at = t->find("\nstretch ")) != std::string::npos) t->erase(at + 1, t->find('\n', at + 1) - at);
        while ((at = t->find("\ntempo ")) != std::string::npos) t->erase(at + 1, t->find('\n', at + 1) - at);
    }
    const Project o = readText(old);
    EXPECT_FLOAT_EQ(o.samples[0].bpm, 0.0f);
    EXPECT_FLOAT_EQ(o.clips[0].stretch, 1.0f);
    EXPECT_FALSE(o.clips[0].followTempo);
    EXPECT_FLOAT_EQ(o.clips[0].rate, 2.0f / 2.4f);  // speed from the length alone, as version 5 had it
    bad += "stretch " + std::to_string(p.clips[2].id) + " 40 1\ntempo 1 5000\n";
    const Project r = readText(bad);
    EXPECT_FLOAT_EQ(r.clips[2].stretch, 1.0f);
    EXPECT_FALSE(r.clips[2].followTempo);
    EXPECT_FLOAT_EQ(r.samples[0].bpm, 100.0f);
}

TEST(ProjectText, DefaultTrackSurvivesWithEmptyChain) {
    Project p;
    p.addTrack("Sampler");
    Project q = readText(buildProjectText(p, {}));
    ASSERT_EQ(q.tracks.size(), 1u);
    EXPECT_TRUE(q.tracks[0].fx.chain.empty());  // "c:" alone is no effect, not a reverb
    EXPECT_EQ(q.tracks[0].fx, p.tracks[0].fx);
}

TEST(ProjectText, RelativeMapperWritesPathsInsideTheFolder) {
    struct Case {
        const char* dir;
        const char* path;
        const char* written;
    };
    const Case cases[] = {
        {"/home/u/song", "/home/u/song/samples/a.wav", "samples/a.wav"},
        {"/home/u/song/", "/home/u/song/a.wav", "a.wav"},
        {"/home/u/song", "/home/u/songs/a.wav", "/home/u/songs/a.wav"},
        {"/home/u/song", "relative/a.wav", "relative/a.wav"},
        {"/", "/x/a.wav", "x/a.wav"},
        {".", "/x/a.wav", "/x/a.wav"},
    };
    for (const Case& c : cases) {
        PathMapper m = relativePathMapper(c.dir);
        Sample s;
        s.path = c.path;
        EXPECT_EQ(m ? m(s) : s.path, c.written) << c.dir << " " << c.path;
    }
}

TEST(ProjectText, ReaderRepairsValues) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(const Project&)> check;
    };
    const Case cases[] = {
        {"loop start not below end disables it", "loop 2 2 1\ntrack 1\n",
         [](const Project& p) {
             EXPECT_EQ(p.loopStart, -1.0f);
             EXPECT_EQ(p.loopEnd, 0.0f);
             EXPECT_FALSE(p.loopEnabled);
         }},
        {"nextid 57 with highest id 12 hands out 58", "nextid 57\ntrack 12\n",
         [](const Project& p) { EXPECT_EQ(p.nextId, 58); }},
        {"highest id above the stored counter wins", "nextid 3\ntrack 40\n",
         [](const Project& p) { EXPECT_EQ(p.nextId, 41); }},
        {"auto with param 4 and note on an audio track are ignored",
         "track 1 \"A\"\nauto 1 4 0.5 0.5\nnote 1 2 60 0 1 1\n",
         [](const Project& p) {
             EXPECT_TRUE(p.tracks[0].automation.empty());
             EXPECT_TRUE(p.tracks[0].notes.empty());
             EXPECT_EQ(p.nextId, 2);  // the ignored note's id does not count
         }},
        {"automation clamps and sorts", "track 1 \"M\" 0 0 1 0 midi \"\"\nauto 1 1 3 7\nauto 1 1 -1 -2\nauto 1 1 1 0.5\n",
         [](const Project& p) {
             const auto& pts = p.tracks[0].automation.at(0).points;
             ASSERT_EQ(pts.size(), 3u);
             EXPECT_EQ(pts[0].t, 0.0f);
             EXPECT_EQ(pts[0].v, 0.0f);
             EXPECT_EQ(pts[1].t, 1.0f);
             EXPECT_EQ(pts[2].t, 3.0f);
             EXPECT_EQ(pts[2].v, 1.0f);
             EXPECT_EQ(p.tracks[0].instrument, "Dazar");
         }},
        {"unlocked clip rate is recomputed, fades clamped",
         "track 1\nclip 5 1 9 0 4 1 3 7.5 0 1 \"c\" 9 -1 0 0 0 \"\"\n",
         [](const Project& p) {
             ASSERT_EQ(p.clips.size(), 1u);
             EXPECT_FLOAT_EQ(p.clips[0].rate, 0.5f);
             EXPECT_FLOAT_EQ(p.clips[0].fadeIn, 4.0f);
             EXPECT_FLOAT_EQ(p.clips[0].fadeOut, 0.0f);
             EXPECT_EQ(p.tracks[0].clipIds, std::vector<int>{5});
         }},
        {"negative clip length becomes 0.001", "track 1\nclip 5 1 9 0 -3\n",
         [](const Project& p) { EXPECT_FLOAT_EQ(p.clips.at(0).length, 0.001f); }},
        {"older effects part", "track 1 \"O\" 0 0 1.0 0 fx 1 0.5 1 0.3 0.2 0.4 1 2.5\n",
         [](const Project& p) {
             const TrackFX& f = p.tracks[0].fx;
             EXPECT_EQ(f.chain, (std::vector<int>{1, 2, 0}));
             EXPECT_FLOAT_EQ(stored(f, "reverb.size"), 0.5f);
             EXPECT_FLOAT_EQ(stored(f, "delay.mix"), 0.3f);
             EXPECT_FLOAT_EQ(stored(f, "delay.time"), 0.2f);
             EXPECT_FLOAT_EQ(stored(f, "delay.feedback"), 0.4f);
             EXPECT_FLOAT_EQ(stored(f, "bass.boost"), 2.5f);
             EXPECT_EQ(f.find("lofi.bits"), nullptr);  // not in the file: the effect's default (8 bits)
         }},
        {"chain pieces: empty piece is kind 0, trailing comma adds nothing",
         "track 1 \"C\" 0 0 1 0 fx c:3,,5, 0.1 0.2\n",
         [](const Project& p) {
             EXPECT_EQ(p.tracks[0].fx.chain, (std::vector<int>{3, 0, 5}));
             EXPECT_FLOAT_EQ(stored(p.tracks[0].fx, "delay.mix"), 0.2f);
             EXPECT_FLOAT_EQ(stored(p.tracks[0].fx, "chorus.mix"), 0.0f);
         }},
        {"missing track fields take defaults", "track 7\n",
         [](const Project& p) {
             EXPECT_EQ(p.tracks[0].name, "Sampler");
             EXPECT_EQ(p.tracks[0].gain, 1.0f);
             EXPECT_EQ(p.tracks[0].kind, qd::kTrackAudio);
         }},
        {"version 1 MIDI file gains a pattern instance at the earliest note",
         "VANDREL_PROJECT 1\ntrack 1 \"Legacy\" 0 0 1.000 00000000 midi \"Dazar\" 0 0\n"
         "note 1 2 60 1.250000 0.250000 0.800\nnote 1 3 62 2.000000 0.500000 0.800\n",
         [](const Project& p) {
             ASSERT_EQ(p.midiClips.size(), 1u);
             const MidiPatternClip& m = p.midiClips[0];
             EXPECT_FLOAT_EQ(m.start, 1.25f);
             EXPECT_FLOAT_EQ(m.length, 8.0f);  // four bars of the grid at 120 bpm
             EXPECT_EQ(m.id, 4);               // the counter was raised above the notes first
             EXPECT_EQ(p.nextId, 5);
             EXPECT_FLOAT_EQ(p.tracks[0].notes[0].start, 0.0f);
             EXPECT_FLOAT_EQ(p.tracks[0].notes[1].start, 0.75f);
         }},
        {"version 2 pattern lengths are seconds, version 3 bars",
         "VANDREL_PROJECT 2\ntrack 1 \"M\" 0 0 1 0 midi \"Studio\" 1 0\nmclip 2 1 -4 3\n",
         [](const Project& p) {
             ASSERT_EQ(p.midiClips.size(), 1u);
             EXPECT_EQ(p.midiClips[0].start, 0.0f);
             EXPECT_FLOAT_EQ(p.midiClips[0].length, 3.0f);
             EXPECT_FLOAT_EQ(p.midiClips[0].lengthBars, 1.5f);
         }},
        {"pattern clip on a missing track is dropped and does not count",
         "track 1 \"M\" 0 0 1 0 midi \"Studio\" 1 0\nmclip 90 77 0 1\n",
         [](const Project& p) {
             ASSERT_EQ(p.midiClips.size(), 1u);  // only the default instance
             EXPECT_EQ(p.midiClips[0].id, 2);
         }},
        {"numbers that are not finite read as 0", "bpm nan\ntimesig inf 1e999\ntrack 1 \"N\" 0 0 nan\n"
                                                   "clip 2 1 0 1e999 -inf 0 1 0 0 1\nloop nan 1 1\n",
         [](const Project& p) {
             EXPECT_EQ(p.bpm, 120.0f);
             EXPECT_EQ(p.tsNum, 4);
             EXPECT_EQ(p.tracks[0].gain, 1.0f);
             EXPECT_EQ(p.clips.at(0).start, 0.0f);
             EXPECT_FLOAT_EQ(p.clips.at(0).length, 0.001f);
             EXPECT_EQ(p.loopStart, 0.0f);
             EXPECT_TRUE(p.loopEnabled);
         }},
        {"ids near INT_MAX are numbered afresh, references kept",
         "nextid 2147483647\nsample 2147483000 \"s.wav\"\ntrack 2147483647 \"T\"\ntrack 0 \"zero\"\n"
         "track 5 \"M\" 0 0 1 0 midi \"\"\nnote 5 2147483646 60 0 1 1\n"
         "clip 2147483001 2147483647 2147483000 0 1\nclip 7 5 99 0 1\n",
         [](const Project& p) {
             ASSERT_EQ(p.samples.size(), 1u);
             ASSERT_EQ(p.tracks.size(), 2u);  // id 0 is no id
             EXPECT_EQ(p.samples[0].id, 1);
             EXPECT_EQ(p.tracks[0].id, 2);
             EXPECT_EQ(p.tracks[1].id, 3);
             EXPECT_EQ(p.tracks[1].notes.at(0).id, 4);
             ASSERT_EQ(p.clips.size(), 2u);
             EXPECT_EQ(p.clips[0].id, 5);
             EXPECT_EQ(p.clips[0].trackId, 2);
             EXPECT_EQ(p.clips[0].sampleId, 1);
             EXPECT_EQ(p.clips[1].sampleId, 0);  // pointed at no sample before, and still does
             EXPECT_EQ(p.tracks[0].clipIds, std::vector<int>{5});
             EXPECT_EQ(p.midiClips.at(0).id, 7);  // the default instance, after the counter
             EXPECT_EQ(p.midiClips[0].trackId, 3);
             EXPECT_EQ(p.nextId, 8);
         }},
        {"a huge stored counter alone is dropped", "nextid 2147483640\n",
         [](const Project& p) {
             ASSERT_EQ(p.tracks.size(), 4u);
             EXPECT_EQ(p.tracks[3].id, 4);
             EXPECT_EQ(p.nextId, 5);
         }},
        {"header and keyword need a following space", "VANDREL_PROJECTX 9\nbpmx 90\ntrack\t3\nbpm 90\ntrack 3\n",
         [](const Project& p) {
             EXPECT_EQ(p.bpm, 90.0f);
             ASSERT_EQ(p.tracks.size(), 1u);
         }},
        {"CR LF line ends", "bpm 99\r\ntrack 1 \"W\"\r\n",
         [](const Project& p) {
             EXPECT_EQ(p.bpm, 99.0f);
             EXPECT_EQ(p.tracks.at(0).name, "W");
         }},
        {"repeated sample id replaces the entry", "sample 3 \"a.wav\"\nsample 3 \"b.wav\" 0000000F -1 0.5\ntrack 1\n",
         [](const Project& p) {
             ASSERT_EQ(p.samples.size(), 1u);
             EXPECT_EQ(p.samples[0].name, "b.wav");
             EXPECT_EQ(p.samples[0].color, 15u);
             EXPECT_EQ(p.samples[0].fadeInDefault, 0.0f);
             EXPECT_EQ(p.samples[0].fadeOutDefault, 0.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(readText(c.text));
    }
}

// Sample paths are held absolute: a relative project folder is taken from the working folder.
TEST(ProjectText, SamplePathsResolveAgainstTheProjectFolder) {
    struct Case {
        const char* dir;
        const char* text;
        std::string path;
        const char* name;
    };
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string here = cwd;
    const Case cases[] = {
        {"/songs/a/", "sample 1 \"s/k.wav\"\n", "/songs/a/s/k.wav", "s/k.wav"},
        {".", "sample 1 \"k.wav\"\n", here + "/k.wav", "k.wav"},
        {"songs/a", "sample 1 \"s/k.wav\"\n", here + "/songs/a/s/k.wav", "s/k.wav"},
        {"/", "sample 1 \"k.wav\"\n", "/k.wav", "k.wav"},
        {"/songs", "sample 1 \"/abs/k.wav\"\n", "/abs/k.wav", "/abs/k.wav"},
        {"/songs", "sample 1\n", "", "missing"},
    };
    for (const Case& c : cases) {
        ProjectReadOptions opt;
        opt.dir = c.dir;
        std::string asked;
        opt.decode = [&](const std::string& path, Sample&) {
            asked = path;
            return false;
        };
        Project p = readText(c.text, opt);
        ASSERT_EQ(p.samples.size(), 1u);
        EXPECT_EQ(p.samples[0].path, c.path);
        EXPECT_EQ(p.samples[0].name, c.name);
        EXPECT_EQ(asked, c.path);
    }
}

TEST(ProjectText, DecodedSampleKeepsLoaderFields) {
    ProjectReadOptions opt;
    opt.dir = "/p";
    opt.decode = [](const std::string& path, Sample& s) {
        s.path = path;
        s.name = "decoded";
        s.rate = 44100;
        s.data.assign(10, 0.5f);
        return true;
    };
    Project p = readText("sample 4 \"x.wav\" 000000AA 0.25 0.5\n", opt);
    ASSERT_EQ(p.samples.size(), 1u);
    EXPECT_EQ(p.samples[0].id, 4);
    EXPECT_EQ(p.samples[0].name, "decoded");
    EXPECT_EQ(p.samples[0].data.size(), 10u);
    EXPECT_EQ(p.samples[0].color, 0xAAu);
    EXPECT_EQ(p.samples[0].fadeInDefault, 0.25f);
}

TEST(ProjectText, GarbageLongLinesAndNulBytesAreSurvived) {
    std::string text = "track 1 \"A\"\n";
    text += std::string(1 << 20, 'x') + "\n";  // one line of 1 MB
    text += std::string("bpm 100\0garbage\n", 16);
    for (int i = 0; i < 256; ++i) text += char(i);
    text += "\ntrack 2 \"" + std::string(5000, 'n') + "\"\n";  // read in pieces
    Project p = readText(text);
    EXPECT_EQ(p.bpm, 100.0f);
    ASSERT_EQ(p.tracks.size(), 2u);
    EXPECT_EQ(p.tracks[1].name.size(), 4095u - 9u);  // the first piece's share of the name
}

TEST(ProjectText, NonProjectTextGivesTheDefaultProject) {
    Project p = readText("<html>\n<body>hello</body>\n");
    ASSERT_EQ(p.tracks.size(), 4u);
    EXPECT_EQ(p.tracks[3].name, "FX");
    EXPECT_TRUE(p.samples.empty());
    EXPECT_EQ(p.nextId, 5);
}
