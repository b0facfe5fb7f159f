// The application icon given to the window.
#pragma once
#include <vector>

struct GLFWwindow;

namespace qd {

void setAppWindowIcon(GLFWwindow* window);
// The 32x32 RGBA image given to the window as its icon.
std::vector<unsigned char> buildAppIconPixels();

}  // namespace qd
