// The export dialog: format, quality, range, cover image, and the running job.
#pragma once

namespace qd {

struct App;

// The "Export" modal; every frame, open while exportJob.dialogOpen.
void drawExportModal(App& app);

}  // namespace qd
