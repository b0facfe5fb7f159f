// Putting a built frame on screen. A GPU fills the window in a fraction of a
// millisecond, so there every frame is drawn whole and swapped at the display
// rate. A software rasterizer (llvmpipe on a virtual display, a machine without
// a GPU driver) spends most of a frame filling pixels; there, when the window
// system can copy part of the back buffer to the window, only the regions whose
// drawing changed (see damage.h) are redrawn and copied, and the back buffer,
// never swapped, keeps the rest of the last frame.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/app.h"

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>  // last: the X11 headers define macros such as None and Status

namespace qd {

using CopySubBufferFn = void (*)(Display*, GLXDrawable, int, int, int, int);

static constexpr float kClear[4] = {0.06f, 0.07f, 0.06f, 1.0f};

static bool softwareRasterizer() {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!r) return false;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(r, name)) return true;
    return false;
}

void setupPresent(App& app) {
    app.present.copySubBuffer = nullptr;
    const char* full = std::getenv("QD_FULL_REDRAW");
    if ((full && *full && std::strcmp(full, "0") != 0) || !app.window || !softwareRasterizer()) return;
    Display* dpy = glfwGetX11Display();
    if (!dpy) return;
    const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    if (!ext || !std::strstr(ext, "GLX_MESA_copy_sub_buffer")) return;
    app.present.copySubBuffer = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

// Draws the part of the frame inside r (framebuffer pixels) over what the
// back buffer holds there.
static void drawInside(const ImDrawData* dd, const DamageRect& r, int fbH, RegionDraw& cut) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x0, fbH - r.y1, r.width(), r.height());
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    cutDrawData(dd, r, cut);
    if (cut.data.CmdListsCount > 0) ImGui_ImplOpenGL3_RenderDrawData(&cut.data);
    glDisable(GL_SCISSOR_TEST);
}

void presentFrame(App& app) {
    ImDrawData* dd = ImGui::GetDrawData();
    int fbw = 0, fbh = 0;
    if (dd && dd->Valid) {  // the backend measured the window this frame; asking again is a round trip to the X server
        fbw = int(std::lround(dd->DisplaySize.x * dd->FramebufferScale.x));
        fbh = int(std::lround(dd->DisplaySize.y * dd->FramebufferScale.y));
    } else {
        glfwGetFramebufferSize(app.window, &fbw, &fbh);
    }
    glViewport(0, 0, fbw, fbh);
    ++app.present.framesPresented;
    if (!app.present.copySubBuffer || !dd) {
        glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(dd);
        glfwSwapBuffers(app.window);
        return;
    }
    if (app.present.redrawWhole) {  // uncovered or shown again: the window system kept nothing
        invalidateDamage(app.present.damage);
        app.present.redrawWhole = false;
    }
    findDamage(app.present.damage, dd, fbw, fbh, app.present.rects);
    static RegionDraw cut;  // the main thread's only
    for (const DamageRect& r : app.present.rects) drawInside(dd, r, fbh, cut);
    app.present.regionsRedrawn += int(app.present.rects.size());
    auto copy = reinterpret_cast<CopySubBufferFn>(app.present.copySubBuffer);
    Display* dpy = glfwGetX11Display();
    const GLXWindow drawable = glfwGetGLXWindow(app.window);
    for (const DamageRect& r : app.present.rects) copy(dpy, drawable, r.x0, fbh - r.y1, r.width(), r.height());  // origin bottom left
}

}  // namespace qd
