// The transport bar's time signature: a button showing "4/4" that opens a list
// of common signatures and fields for any other; each choice is one undo step.
#pragma once

namespace qd {

struct App;

// Draws the button (and its popup "TimeSignature") at the cursor.
void drawTimeSignatureControl(App& app);

}  // namespace qd
