// The program's modal windows and overlays that belong to no panel: About,
// shortcuts, the unsaved-changes question, the recovery offer, the toast, the
// pointer calibration probe and the debug overlay.
#pragma once

namespace qd {

struct App;

void drawAboutModal(App& app);
void drawShortcutsModal(App& app);
void drawSaveChangesModal(App& app);
void drawRecoveryModal(App& app);
// A take a crash cut short: into the pool, deleted, or asked again at the next start.
void drawOrphanTakeModal(App& app);
void drawToast(App& app);
void drawMouseCalibProbe(App& app);
// Last of the frame: pointer overlay, rectangle overlay.
void drawDebugOverlay(App& app);

}  // namespace qd
