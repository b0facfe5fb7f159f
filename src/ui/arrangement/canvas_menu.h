// The arrangement's right-click menu ("CanvasContext"). The canvas opens the
// popup on a right click in the lanes (filling ctxTime, ctxTrack, ctxClipId and
// setting ctxOpen) and calls drawCanvasContextMenu every frame after its input
// handling. The clip note dialog it opens is drawClipNoteModal.
#pragma once

namespace qd {

struct App;

// Fade curve names by Clip::fadeCurve.
extern const char* const kCurveNames[3];

void drawCanvasContextMenu(App& app);

// The clip note dialog: every frame; open while canvas.noteEditClipId != 0.
void drawClipNoteModal(App& app);

}  // namespace qd
