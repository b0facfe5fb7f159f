// The arrangement's context menu and the clip note dialog.
#include "ui/arrangement/canvas_menu.h"

#include "app/app.h"

namespace qd {

const char* const kCurveNames[3] = {"Linear", "Cosine", "S-Curve"};

void drawCanvasContextMenu(App&) {}

void App::drawClipNoteModal() {}

}  // namespace qd
