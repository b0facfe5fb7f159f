// The in-app file browser's modal window.
#include "ui/common/file_dialog.h"

#include <imgui.h>

#include <climits>
#include <cstdlib>

namespace qd {

// The folder as "Path:" shows it: absolute (a relative one is resolved), with "~"
// for the home folder.
static std::string shownFolder(const std::string& dir) {
    std::string d = dir;
    char buf[PATH_MAX];
    if ((d.empty() || d[0] != '/') && realpath(d.empty() ? "." : d.c_str(), buf)) d = buf;
    std::string homes[2] = {homeDir(), realpath(homeDir().c_str(), buf) ? std::string(buf) : std::string()};
    for (std::string& h : homes) {
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        if (h.size() <= 1) continue;  // no home, or "/": nothing to shorten
        if (d == h) return "~";
        if (d.size() > h.size() && d.compare(0, h.size(), h) == 0 && d[h.size()] == '/') return "~" + d.substr(h.size());
    }
    return d;
}

bool fileDialogUI(FileDialogState& st) {
    const char* id = st.title.c_str();
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 400), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize)) return false;

    bool closed = false;
    st.done = false;

    if (ImGui::Button("[ HOME ]")) st.navigate(homeDir());
    ImGui::SameLine();
    if (ImGui::Button("[ / ]")) {
        st.dir = "/";
        st.pumpList();
    }
    ImGui::SameLine();
    if (ImGui::Button("[ UP ]")) st.goUp();

    if (st.dir != st.shownDir) {
        copyInto(st.dirBuf, sizeof st.dirBuf, shownFolder(st.dir));
        st.shownDir = st.dir;
    }
    ImGui::TextDisabled("Path:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-44);
    bool go = ImGui::InputText("##dir", st.dirBuf, sizeof st.dirBuf, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if (ImGui::Button("GO")) go = true;
    if (go) st.navigate(st.dirBuf);

    // Actions of the list are applied after it is drawn, as they re-read it.
    int enterDir = -1, chooseFile = -1;
    ImGui::BeginChild("fd_list", ImVec2(0, -46), true);
    for (int i = 0; i < int(st.dirs.size()); ++i) {
        const std::string& d = st.dirs[i];
        if (d == ".." && st.dir == "/") continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(("/ " + d).c_str(), d == st.name, ImGuiSelectableFlags_AllowDoubleClick)) {
            st.name = d;
            if (ImGui::IsMouseDoubleClicked(0)) enterDir = i;
        }
        ImGui::PopID();
    }
    for (int i = 0; i < int(st.files.size()); ++i) {
        const std::string& f = st.files[i];
        ImGui::PushID(int(st.dirs.size()) + i);
        if (ImGui::Selectable((". " + f).c_str(), f == st.name, ImGuiSelectableFlags_AllowDoubleClick)) {
            st.name = f;
            copyInto(st.nameBuf, sizeof st.nameBuf, f);
            if (ImGui::IsMouseDoubleClicked(0)) chooseFile = i;
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (enterDir >= 0) {
        std::string d = st.dirs[enterDir];
        if (d == "..") {
            st.goUp();
        } else {
            st.dir = pathJoin(st.dir, d);
            st.pumpList();
        }
    } else if (chooseFile >= 0) {
        st.choose(st.files[chooseFile]);
        closed = true;
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(st.saveMode ? "Save as:" : "Open:");
    ImGui::SameLine();
    // The name field takes what the two buttons leave (at most 360 px), so they stay inside the window.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons = ImGui::CalcTextSize("[ OK ]").x + ImGui::CalcTextSize("[ CANCEL ]").x +
                          style.FramePadding.x * 4 + style.ItemSpacing.x * 2;
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x - buttons));
    bool enter = ImGui::InputText("##fname", st.nameBuf, sizeof st.nameBuf, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    bool ok = ImGui::Button("[ OK ]");
    ImGui::SameLine();
    bool cancel = ImGui::Button("[ CANCEL ]");
    if (!closed && (ok || enter) && st.nameBuf[0]) closed = st.submit(st.nameBuf);
    if (!closed && (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true))) {
        st.cancel();
        closed = true;
    }

    if (closed) {
        ImGui::CloseCurrentPopup();
        st.open = false;
        st.done = true;
    }
    ImGui::EndPopup();
    return closed;
}

}  // namespace qd
