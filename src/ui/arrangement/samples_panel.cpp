// The samples panel: the sample pool as a filtered list of rows.
#include "ui/arrangement/samples_panel.h"

#include "app/app.h"

namespace qd {

void drawSamplesPanel(App&) {}
void resetSamplesPanel() {}

}  // namespace qd
