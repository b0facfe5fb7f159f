// Self-test sections 1 and 2: the time grid, the model and undo.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/selftest/selftest.h"

namespace qd {

void selfTestGrid(App&, SelfCheck& check) {
    TimeGrid g;
    g.bpm = 120;
    g.beatsPerBar = 4;
    g.unit = -1;
    // A test-only switch lets the tests prove that one failing check is reported alone.
    int expect16th = std::getenv("VANDREL_SELFTEST_BREAK_GRID") ? 3 : 4;
    check(g.autoUnit(200) == expect16th, "auto unit is 16th at 200px/s");
    check(std::fabs(g.snap(1.01f, 200) - 1.0f) < 0.00001f, "snap to 16th grid @200px/s");
    check(std::fabs(g.snap(-0.01f, 200)) < 0.00001f, "snap near zero");
    check(g.autoUnit(40000) == 5, "auto unit is 32nd at high zoom");
    check(std::fabs(g.snap(0.031f, 40000) - 0.0625f) < 0.06251f, "snap to 32nd @high zoom");
    char buf[32];
    g.formatTime(2.0f, buf, sizeof buf);
    check(std::strncmp(buf, "2.", 2) == 0, "time format bar 2");
}

void selfTestModelUndo(App&, SelfCheck& check) {
    Project p;
    int tid = p.addTrack("T");
    Sample s;
    s.rate = 44100;
    s.data.assign(44100, 0.0f);
    int sid = p.addSample(std::move(s));
    Clip c;
    c.sampleId = sid;
    c.trackId = tid;
    c.start = 1;
    c.length = 1;
    c.srcEnd = 1;
    int cid = p.addClip(c);
    check(p.clipById(cid) != nullptr, "clip inserted");
    check(p.lengthSec() == 2.0f, "project length");

    History h;
    ProjectState before = p.captureState();
    p.clipById(cid)->start = 3.5f;
    h.push("move", before, p.captureState());
    ProjectState st;
    bool ok = h.undo(st);
    check(ok, "undo step 1");
    if (ok) p.restoreState(st);
    const Clip* k = p.clipById(cid);
    check(k && k->start == 1.0f, "undo restores");
    ok = h.redo(st);
    check(ok, "redo step 1");
    if (ok) p.restoreState(st);
    k = p.clipById(cid);
    check(k && k->start == 3.5f, "redo restores");
}

}  // namespace qd
