// The recovery copy: the modified project written beside the settings, at most
// every kRecoveryInterval seconds after a change, removed when the work is
// saved or discarded. Only the windowed program keeps one (`enabled`).
// Held by App as `recovery`; the functions are App's (recovery.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qd {

struct App;

struct RecoveryState {
    static constexpr double kInterval = 30.0;
    bool enabled = false;
    std::string path;          // this instance's copy
    int lockFd = -1;           // held while the program runs; marks the copy as in use
    bool onDisk = false;
    bool writeWarned = false;  // a failed write was reported on standard error
    uint64_t position = 0, outside = 0;  // what the copy on disk holds
    double changeSeen = -1;    // when a change not yet in the copy was first seen
    std::function<double()> clock;  // seconds; empty = the steady clock
    std::string offer;         // a copy left behind by an instance that ended
    std::string offerTime;     // its time, as shown in the question
    bool popupPending = false;
};

// The recovery copy's steps (recovery.cpp).
void startRecovery(App& app);           // claims this instance's file and looks for copies left behind
void recoveryTick(App& app);            // every frame: writes the copy when it is due
bool writeRecovery(App& app);           // now
void removeRecovery(App& app);
void stopRecovery(App& app);            // at shutdown: the copy stays only after a quit signal
bool restoreRecovery(App& app);         // opens the offered copy
void declineRecovery(App& app);

}  // namespace qd
