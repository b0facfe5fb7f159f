// The toast: a short status message (drawn by the window, ui/common/toast.cpp).
#include "app/app.h"

namespace qd {

void App::toast(const std::string& text, float seconds) {
    statusText = text;
    statusTime = seconds;
}

}  // namespace qd
