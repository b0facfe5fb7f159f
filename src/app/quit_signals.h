// SIGINT, SIGTERM and SIGHUP end the program through its orderly quit: the
// handler only records the signal, and the main loop (or the command-line
// render) looks at it.
#pragma once

namespace qd {

// Installs the handlers (SA_RESTART, no other effect). Safe to call again.
void installQuitSignals();
// The first quit signal received since start-up or the last reset, 0 none.
int pendingQuitSignal();
void resetQuitSignal();

}  // namespace qd
