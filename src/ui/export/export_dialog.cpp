// The "Export Mixdown" modal: the settings form, then the job's progress and result.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>

#include "app/app.h"
#include "ui/export/export_dialog.h"
#include "export/export_form.h"
#include "ui/common/widgets.h"

namespace qd {

// Returns true when the cover button was pressed (the caller leaves the popup).
static bool coverButton(const MixdownOptions& o) {
    const bool pressed = ImGui::Button(o.coverPath.empty() ? "[ select image... ]" : "[ change... ]");
    ImGui::SameLine();
    dimText("%s", fileLeaf(o.coverPath).c_str());
    return pressed;
}

void drawExportModal(App& app) {
    const bool job = app.exportJob.thread.joinable();
    if (!app.exportJob.dialogOpen && !job) return;
    const char* kTitle = "Export Mixdown";
    if (!ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(640, 0));
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;

    if (job) {
        // A failed or cancelled job shows its bar in the alarm colour, not as a full, finished one.
        const bool failed = app.exportJob.done.load() && !app.exportJob.ok;
        if (failed) ImGui::PushStyleColor(ImGuiCol_PlotHistogram, palette()[kPalAlarm]);
        ImGui::ProgressBar(app.exportJob.progress.load(), ImVec2(-FLT_MIN, 18), "");
        if (failed) ImGui::PopStyleColor();
        if (!app.exportJob.done.load()) {
            if (ImGui::Button("[ CANCEL ]")) app.exportJob.cancel.store(true);
        } else {
            if (app.exportJob.ok) {
                accentText("Mixdown complete.");
                ImGui::TextUnformatted(app.exportJob.path.c_str());
            } else {
                alarmText("Export failed.");
                if (!app.exportJob.message.empty()) ImGui::TextWrapped("%s", app.exportJob.message.c_str());
            }
            if (ImGui::Button("[ OK ]")) {
                app.finishExport();
                app.exportJob.dialogOpen = false;
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
        return;
    }

    MixdownOptions& o = app.exportJob.settings;
    bool pickCover = false;
    accentText("Renders the project arrangement to an audio file or music video.");
    ImGui::Spacing();
    ImGui::Separator();

    sectionHeader("FORMAT");
    double loopA = 0, loopB = 0;
    const bool hasLoop = loopRegionRange(app.project, loopA, loopB);
    ExportFormView v = exportFormView(o, hasLoop);
    if (beginFormTable("##exptab")) {
        rowLabel("Format");
        int fmt = v.format;
        if (ImGui::Combo("##cfmt", &fmt, kExportFormats, 5)) o.format = fmt;
        v = exportFormView(o, hasLoop);
        if (v.bitDepthRow) {
            rowLabel("Bit Depth");
            int depth = v.bitDepthShown;
            if (ImGui::Combo("##bdepth", &depth, kExportBitDepths, v.bitDepthItems)) o.bitDepth = depth;
            v = exportFormView(o, hasLoop);
        }
        if (v.ditherRow) {
            rowLabel("Dither");
            ImGui::Checkbox("Triangular PDF dithering", &o.dither);
        }
        rowLabel("Sample Rate");
        int rate = v.rateIndex;
        if (ImGui::Combo("##sr", &rate, kExportRateLabels, 3)) o.sampleRate = kExportRates[rate];
        rowLabel("Channels");
        int channels = v.channelsIndex;
        if (ImGui::Combo("##ch", &channels, kExportChannelLabels, 2)) o.channels = channels == 1 ? 1 : 2;
        ImGui::EndTable();
    }

    if (v.video) {
        ImGui::Separator();
        sectionHeader("MUSIC VIDEO");
        ImGui::TextWrapped(
            "Exports the mix as an MP4: the cover image as a 720p video frame (30 fps) with a 16-bit PCM soundtrack.");
        if (beginFormTable("##vidtab")) {
            rowLabel("Cover Image");
            pickCover |= coverButton(o);
            ImGui::EndTable();
        }
        if (v.hasCover) accentText("Will use '%s' as the video artwork.", fileLeaf(o.coverPath).c_str());
        else alarmText("A cover image is required for MP4 export.");
    }

    ImGui::Separator();
    sectionHeader("RENDERING");
    if (beginFormTable("##rendtab")) {
        rowLabel("Range");
        int range = v.range;
        if (ImGui::Combo("##range", &range, kExportRanges, 2)) o.range = range;
        v = exportFormView(o, hasLoop);
        if (v.range == kExportLoopRegion) {
            rowLabel("Loop Region");
            if (hasLoop) ImGui::Text("%.2fs - %.2fs (%.2fs)", loopA, loopB, loopB - loopA);
            else alarmText("No loop region: Ctrl+drag in the ruler to set one.");
        } else {
            rowLabel("From Playhead");
            ImGui::Checkbox("Export from playhead", &app.exportJob.fromPlayhead);
            if (app.exportJob.fromPlayhead) {
                ImGui::SameLine();
                ImGui::Text("starts at %.2fs", app.playhead);
            }
        }
        ImGui::EndTable();
    }

    ImGui::Separator();
    sectionHeader("METADATA");
    if (beginFormTable("##metatab")) {
        rowLabel("Title");
        ImGui::InputText("##mt", &o.title);
        rowLabel("Artist");
        ImGui::InputText("##ma", &o.artist);
        rowLabel("Album");
        ImGui::InputText("##mal", &o.album);
        rowLabel("Genre");
        ImGui::InputText("##mg", &o.genre);
        rowLabel("Year");
        ImGui::SetNextItemWidth(160);
        ImGui::InputInt("##my", &o.year, 1, 100);
        rowLabel("Comment");
        ImGui::InputText("##mc", &o.comment);
        if (!v.video) {
            rowLabel("Cover Image");
            pickCover |= coverButton(o);
        }
        ImGui::EndTable();
    }

    ImGui::Separator();
    ImGui::Spacing();
    bool close = false;
    if (ImGui::Button("[ CANCEL ]")) {
        app.exportJob.dialogOpen = false;
        close = true;
    }
    const char* kExport = "[ EXPORT... ]";
    const float w = ImGui::CalcTextSize(kExport).x + 2 * ImGui::GetStyle().FramePadding.x;
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (!v.canExport) {
        const char* kHint = v.noLoopRegion ? "(set a loop region first)" : "(set an image first)";
        ImGui::SameLine(right - w - 12 - ImGui::CalcTextSize(kHint).x);
        dimText("%s", kHint);
    }
    ImGui::SameLine(right - w);
    if (ImGui::Button(kExport) && v.canExport) {
        app.exportJob.dialogOpen = false;
        app.pendingAction = kActionExportMixdown;
        close = true;
    }
    if (pickCover) {
        app.exportJob.dialogOpen = false;
        close = true;
        app.dialogPurpose = kPurposeCoverImage;
        app.pendingAction = kActionNone;
        app.openFileDialog(false, "Pick Cover Image", "*.png;*.jpg;*.jpeg",
                           o.coverPath.empty() ? startFolder(app.places, kPurposeCoverImage, ".").c_str()
                                               : o.coverPath.c_str());
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace qd
