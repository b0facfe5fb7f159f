// The MIDI panels: piano roll, patterns list with the drum grid, track inspector.
#pragma once

namespace qd {

struct App;

void drawPianoRollPanel(App& app);
void drawPatternsPanel(App& app);
void drawInspectorPanel(App& app);
// The inspector's INSTRUMENT tab.
void drawInstrumentsContent(App& app);

}  // namespace qd
