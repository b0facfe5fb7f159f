// Frame pacing: the clock the program runs on and the fingerprint that tells
// whether a frame changed (the functions that use them are App's, frame_pacing.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "app/pointer_events.h"

struct ImDrawData;

namespace qd {

struct App;

// A key that went down, with the modifiers held as it did.
struct KeyPress {
    int key = 0;   // GLFW key
    int mods = 0;  // GLFW_MOD_* held as it went down
};

// When the loop draws a frame and when it sleeps. Held by App as `pacing`.
struct FramePacing {
    static constexpr int kFramesAfterInput = 10;
    static constexpr double kIdleWakeSeconds = 0.25;
    static constexpr double kSettleSeconds = 1.5;  // longest run of changing frames after a wake
    bool inputSeen = true;  // an event arrived since the last frame
    int busyFrames = 30;    // frames still to draw regardless (start-up: fonts, dock layout)
    double settleSince = 0;      // steady time of the last input or motion
    uint64_t lastDrawHash = 0;   // drawDataHash of the last frame built
    std::vector<KeyPress> keysPressed;  // pressed since the last frame
    std::vector<int> keysReleaseNext;   // keys held for one frame by holdShortKeyPresses
    PointerQueue pointer;               // mouse buttons in event order, with their positions
};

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
