// Frame pacing: the clock the program runs on and the fingerprint that tells
// whether a frame changed (the functions that use them are App's, frame_pacing.cpp).
#pragma once
#include <cstdint>

struct ImDrawData;

namespace qd {

struct App;

// Seconds from a steady clock (never 0), the transport's default clock.
double steadySeconds();

// A fingerprint of everything a frame draws; equal for frames that look the same.
uint64_t drawDataHash(const ImDrawData* dd);

// The frame loop's pacing steps (frame_pacing.cpp).
void keyEvent(App& app, int key, int action, int mods);  // the window's key callback
void installWakeCallbacks(App& app);
void holdShortKeyPresses(App& app);
void applyPointerEvents(App& app);
bool somethingMoves(const App& app);
bool wantsFrame(App& app);
void frameBuilt(App& app);
void waitForWork(App& app);
void paceFrame(App& app, double frameStart);

}  // namespace qd
