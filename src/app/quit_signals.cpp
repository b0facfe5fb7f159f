#include "app/quit_signals.h"

#include <signal.h>

#include <initializer_list>

namespace qd {

static volatile sig_atomic_t gQuitSignal = 0;

static void onQuitSignal(int sig) {
    if (gQuitSignal == 0) gQuitSignal = sig;
}

void installQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int pendingQuitSignal() { return gQuitSignal; }

void resetQuitSignal() { gQuitSignal = 0; }

}  // namespace qd
