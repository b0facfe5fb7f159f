// A sample dragged out of the samples panel, from the press on its row to the release.
#include "app/app.h"

namespace qd {

void App::sampleDragFrame() {}

}  // namespace qd
