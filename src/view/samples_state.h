// What the samples panel remembers between frames. Held by App as `samples`.
#pragma once

namespace qd {

struct SamplesState {
    char filter[80] = {};
    // Copies of the default fades being edited in a row's "Default Fades" submenu;
    // kept while a slider is held so that the drag is not undone every frame.
    int fadeSampleId = 0;
    float fadeIn = 0, fadeOut = 0;
    // The tempo being typed in a row's "Tempo" submenu (0: none yet).
    int tempoSampleId = 0;
    float tempo = 0;
    int renameId = 0;  // sample whose rename popup is open (0 none)
    char renameBuf[256] = {};
};

}  // namespace qd
