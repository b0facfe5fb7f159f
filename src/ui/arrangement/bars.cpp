// The top bar, the tool strip and the transport bar.
#include "ui/arrangement/bars.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "ui/common/dock.h"
#include "ui/common/icons.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/arrangement/time_signature.h"

namespace qd {

// ---- shared rules ---------------------------------------------------------------------

float zoomInStep(float zoom) { return std::min(1024.0f, zoom * 1.18f); }
float zoomOutStep(float zoom) { return std::max(4.0f, zoom * 0.85f); }

float fitZoom(float laneWidth, float lengthSec) {
    if (!(laneWidth > 40)) return 0;
    if (lengthSec <= 0) return std::min(1024.0f, laneWidth / 8);  // an empty project shows eight seconds
    return std::clamp(laneWidth / lengthSec, 4.0f, 1024.0f);
}

static const char* const kStripUnits[7] = {"AUTO", "BAR", "1/2", "1/4", "1/8", "1/16", "1/32"};
static const char* const kBarUnits[7] = {"AUTO", "BAR", "HALF", "QTR", "8TH", "16TH", "32ND"};

const char* gridUnitStripLabel(int gridUnit) { return kStripUnits[std::clamp(gridUnit, -1, 5) + 1]; }
const char* gridUnitBarLabel(int gridUnit) { return kBarUnits[std::clamp(gridUnit, -1, 5) + 1]; }

void updateLevelMeter(LevelMeter& m, float peak, float dt) {
    if (dt > 0) m.lvl -= m.lvl * (1.0f - std::exp(-dt * std::log(2.0f) / 0.2f));
    m.lvl = std::max(peak, m.lvl);
    m.hold = std::max(m.hold - 0.45f * std::max(dt, 0.0f), m.lvl);
}

void showPianoRoll(App& app) {
    app.pianoRoll.open = true;
    app.pianoRoll.focusRequest = true;
    app.pianoRoll.autoOpen = true;
    app.dock.panelFocusPending[kPanelPianoRoll] = true;
}

// ---- top bar ----------------------------------------------------------------------------

void drawTopBar(App& app) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(8, 8));  // the node is about 30 px high
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
    preparePanel(app, kPanelTopBar, flags);
    bool open = ImGui::Begin(kPanelNames[kPanelTopBar], nullptr, flags);
    ImGui::PopStyleVar(3);
    if (!open) {
        ImGui::End();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 2));
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("PANELS");

    struct Toggle {
        const char* label;
        const char* tip;
        int panel;
    };
    static const Toggle kToggles[] = {
        {"SAMPLES", "Show/hide the SAMPLES browser", kPanelSamples},
        {"PATTERNS", "Show/hide the PATTERNS list", kPanelPatterns},
        {"INSPECTOR", "Show/hide the TRACK INSPECTOR (instrument / FX / notes)", kPanelInspector},
        {"FX RACK", "Open the FX rack as a dockable / floating window", kPanelFx},
    };
    for (const Toggle& t : kToggles) {
        ImGui::SameLine();
        bool& shown = app.dock.panelVisible[t.panel];
        if (barToggle(t.label, shown)) {
            shown = !shown;
            if (shown) app.dock.panelFocusPending[t.panel] = true;  // brought forward where it was
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t.tip);
    }
    ImGui::SameLine();
    if (barToggle("PIANO ROLL", app.pianoRoll.open)) {
        if (app.pianoRoll.open) app.pianoRoll.open = false;
        else showPianoRoll(app);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Show/hide the piano roll");

    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    if (ImGui::Button("RELAYOUT")) app.dock.dockRebuild = true;
    const bool relayoutHovered = ImGui::IsItemHovered();

    // The hint and the version come last and only when they fit: the bar is one
    // line high, so what does not fit is left out rather than cut off. A hint
    // left out moves into the RELAYOUT tooltip.
    const char* kHint = "| drag any tab out to make a micro-window";
    const ImGuiStyle& style = ImGui::GetStyle();
    const float hintW = ImGui::CalcTextSize(kHint).x;
    const float versionW = ImGui::CalcTextSize(kProductVersion).x;
    ImGui::SameLine();
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool showHint = hintW <= avail;
    if (relayoutHovered) {
        if (showHint) ImGui::SetTooltip("Re-dock every visible panel (also resets floating windows)");
        else ImGui::SetTooltip("Re-dock every visible panel (also resets floating windows)\n%s", kHint + 2);
    }
    if (showHint) ImGui::TextDisabled("%s", kHint);

    // The version sits at the right edge when there is room beside the rest.
    const float used = showHint ? hintW + style.ItemSpacing.x : 0;
    if (avail - used > versionW + 20) {
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - versionW);
        ImGui::TextDisabled("%s", kProductVersion);
    }
    ImGui::PopStyleVar();
    ImGui::End();
}

// ---- tool strip ---------------------------------------------------------------------------

static void verticalSeparator() {
    ImGui::SameLine();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float h = ImGui::GetFrameHeight();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x + 2, p.y + 2), ImVec2(p.x + 2, p.y + h - 2),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(5, h));
    ImGui::SameLine();
}

void drawToolStrip(App& app) {
    ImGui::PushID("toolstrip");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 1));
    const float fullW = ImGui::GetContentRegionAvail().x;  // measured before anything is placed

    if (primButton("Select (F1)", PrimIcon::Pointer, app.canvas.activeTool == 0, "Select (F1)")) app.canvas.activeTool = 0;
    ImGui::SameLine();
    if (primButton("Knife (F2)", PrimIcon::Cut, app.canvas.activeTool == 1,
                   "Knife (F2) - click: cut all, Shift+click: one clip, drag: cut swipe edges"))
        app.canvas.activeTool = 1;

    verticalSeparator();
    if (dimToggle(app.canvas.snapEnabled, "[SNAP]", "SNAP")) app.canvas.snapEnabled = !app.canvas.snapEnabled;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(62);
    if (ImGui::BeginCombo("##gridu", gridUnitStripLabel(app.canvas.gridUnit))) {
        for (int u = -1; u <= 5; ++u)
            if (ImGui::Selectable(gridUnitStripLabel(u), app.canvas.gridUnit == u)) app.canvas.gridUnit = u;
        ImGui::EndCombo();
    }

    verticalSeparator();
    if (ImGui::Button("zoom-")) app.canvas.zoom = zoomOutStep(app.canvas.zoom);
    ImGui::SameLine();
    if (ImGui::Button("zoom+")) app.canvas.zoom = zoomInStep(app.canvas.zoom);
    ImGui::SameLine();
    if (ImGui::Button("[ FIT ]")) {
        // The project is fitted into the lanes, right of the track headers.
        float z = fitZoom(fullW - app.canvas.headerWidth - 8, app.project.lengthSec());
        if (z > 0) app.canvas.zoom = z;
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%d%%", int(app.canvas.zoom / 52.0f * 100.0f));

    verticalSeparator();
    if (dimToggle(app.pianoRoll.open, "[ PIANO ROLL ]", "PIANO ROLL")) {
        if (app.pianoRoll.open) app.pianoRoll.open = false;
        else showPianoRoll(app);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open / close the piano roll window");
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// ---- transport bar --------------------------------------------------------------------------

namespace {

// The transport bar flows its groups of controls left to right and starts a new
// line for a group that does not fit, so a narrow window shows every control
// instead of cutting the last ones off. Widths are those drawn last frame.
enum BarGroup { kGroupTempo, kGroupPosition, kGroupSnap, kGroupMaster, kGroupMeters, kGroupStatus, kGroupCount };
static_assert(kGroupCount == kTransportGroupCount);
}  // namespace

// Room for one more line of frame-high items below the current line.
static bool roomForAnotherLine() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float nextTop = w->DC.CursorPos.y + w->DC.CurrLineSize.y + ImGui::GetStyle().ItemSpacing.y;
    return nextTop + ImGui::GetFrameHeight() <= w->WorkRect.Max.y + 0.5f;
}

// Places the next group of `width` px: after a separator on this line when it
// fits, else at the start of the next line when the window has one. False when
// it has neither (the group is left out).
static bool flowTo(float width) {
    ImGui::SameLine();
    const float sepW = 5 + ImGui::GetStyle().ItemSpacing.x;
    if (ImGui::GetContentRegionAvail().x >= sepW + width) {
        verticalSeparator();
        return true;
    }
    if (!roomForAnotherLine()) return false;
    ImGui::NewLine();
    return true;
}

static bool beginBarGroup(App& app, BarGroup g) {
    if (!flowTo(app.transportBar.groupWidth[g])) return false;
    ImGui::BeginGroup();
    return true;
}

static void endBarGroup(App& app, BarGroup g) {
    ImGui::EndGroup();
    app.transportBar.groupWidth[g] = ImGui::GetItemRectSize().x;
}

// One "Set tempo" step, the tempo kept within 20..360; nothing when it would not change.
static void setTempoStep(App& app, float bpm) {
    bpm = std::clamp(bpm, 20.0f, 360.0f);
    if (bpm == app.project.bpm) return;
    app.doChange("Set tempo", [&] { setTempo(app, bpm); });
}

// Two thin meters, left above right.
static void drawLevelMeter(App& app, float dt) {
    const ImU32* pal = palette();
    updateLevelMeter(app.transportBar.meter, app.engine.peak.exchange(0.0f), dt);
    updateLevelMeter(app.transportBar.meterRight, app.engine.peakRight.exchange(0.0f), dt);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = 54;
    const LevelMeter* meters[2] = {&app.transportBar.meter, &app.transportBar.meterRight};
    for (int c = 0; c < 2; ++c) {
        const LevelMeter& m = *meters[c];
        ImVec2 a(p.x, p.y + 2 + 5 * float(c)), b(p.x + w, p.y + 6 + 5 * float(c));
        dl->AddRectFilled(a, b, 0xFF0D0E0E);
        dl->AddRect(a, b, pal[kPalLine]);
        float level = std::sqrt(m.lvl);
        if (level > 0.01f)
            dl->AddRectFilled(a, ImVec2(p.x + w * std::min(1.0f, level), b.y), m.lvl > 0.98f ? pal[kPalAlarm] : pal[kPalAccent]);
        if (m.hold > m.lvl + 0.01f) {
            float hx = p.x + w * std::min(1.0f, std::sqrt(m.hold));
            dl->AddRectFilled(ImVec2(hx - 1, a.y), ImVec2(hx + 1, b.y), pal[kPalText]);
        }
    }
    ImGui::Dummy(ImVec2(w, 12));
}

static void drawScope(App& app) {
    const ImU32* pal = palette();
    float s[64], sr[64];
    app.engine.copyScope(s, 64);
    app.engine.copyScope(sr, 64, true);
    float v = 0;
    for (int i = 0; i < 64; ++i) v = std::max({v, std::fabs(s[i]), std::fabs(sr[i])});
    const float gain = v > 0.001f ? 7.0f / v : 0.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 b(p.x + 88, p.y + 18);
    dl->AddRectFilled(p, b, 0xFF0D0E0E);
    dl->AddRect(p, b, pal[kPalLine]);
    const float cy = p.y + 9;
    dl->AddLine(ImVec2(p.x + 1, cy), ImVec2(b.x - 1, cy), 0xB452534E);
    // The right channel under the left, in the text colour.
    ImVec2 pts[64];
    for (int i = 0; i < 64; ++i) pts[i] = ImVec2(p.x + 1 + i * 86.0f / 63.0f, cy - sr[i] * gain);
    dl->AddPolyline(pts, 64, pal[kPalText], 0, 1.0f);
    for (int i = 0; i < 64; ++i) pts[i] = ImVec2(p.x + 1 + i * 86.0f / 63.0f, cy - s[i] * gain);
    dl->AddPolyline(pts, 64, pal[kPalAccent], 0, 1.5f);
    ImGui::Dummy(ImVec2(88, 18));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Live master output waveform (left, right)");
}

void drawBottomBar(App& app) {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    preparePanel(app, kPanelBottom, flags);
    bool open = ImGui::Begin(kPanelNames[kPanelBottom], nullptr, flags);
    if (!open) {
        ImGui::End();
        return;
    }
    Project& pr = app.project;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));

    // 1-2. Rewind and play/stop.
    if (pc("Rewind to start", 0x00AB, false)) {
        app.playing = false;
        app.playhead = 0;
        app.forgetStartedVoices();
    }
    ImGui::SameLine();
    const ImVec2 playPos = ImGui::GetCursorScreenPos();
    if (app.playing) {
        if (pc("Stop", 0x25A0, true)) stopTransport(app);
    } else if (pc("Play", 0x25BA, false)) {
        startTransport(app);
    }
    if (app.playing) {  // 3. a pulsing dot while playing
        int alpha = 60 + int(46 * (0.5 + 0.5 * std::sin(8 * ImGui::GetTime())));
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(playPos.x - 8, playPos.y + 8), 3.5f,
                                                    IM_COL32(0x46, 0x46, 0xFF, alpha));
    }

    // 4. Loop.
    ImGui::SameLine();
    const bool validLoop = pr.loopStart >= 0 && pr.loopStart < pr.loopEnd;
    if (primButton("##loop", PrimIcon::Loop, validLoop && pr.loopEnabled, nullptr)) toggleLoop(app);
    if (ImGui::IsItemHovered()) {
        if (validLoop) ImGui::SetTooltip("Loop playback [%.2fs - %.2fs]", pr.loopStart, pr.loopEnd);
        else ImGui::SetTooltip("Loop playback: drag a region in the ruler (Ctrl+drag)");
    }
    ImGui::SameLine();
    if (primButton("##record", PrimIcon::Record, app.recorder.armed, nullptr)) setRecordArmed(app, !app.recorder.armed);
    if (app.recorder.armed) {  // armed: the dot turns red
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), (b.x - a.x) * 0.28f,
                                                    IM_COL32(0xE0, 0x3C, 0x3C, 0xFF));
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Record: notes played on the MIDI keyboard go into the selected track's pattern while the song plays;"
                          " with an audio track armed, starts the song and records the audio input onto it (R)");
    if (app.audioRec.input.isOpen()) {
        // The input's level, before and while recording: one bar per channel.
        ImGui::SameLine();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float h = ImGui::GetFrameHeight();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        for (int c = 0; c < 2; ++c) {
            const float lv = std::clamp(app.audioRec.input.level[c].load(std::memory_order_relaxed), 0.0f, 1.0f);
            const float x = p.x + float(c) * 5;
            dl->AddRectFilled(ImVec2(x, p.y), ImVec2(x + 4, p.y + h), 0xFF0D0E0E);
            dl->AddRectFilled(ImVec2(x, p.y + h * (1 - lv)), ImVec2(x + 4, p.y + h),
                              lv > 0.98f ? IM_COL32(0xE0, 0x3C, 0x3C, 0xFF) : palette()[kPalAccent]);
        }
        ImGui::Dummy(ImVec2(9, h));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Audio input level");
    }

    // 5-6. Tempo: one "Set tempo" step per edit of the field, or per button press.
    if (beginBarGroup(app, kGroupTempo)) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("BPM:");
        ImGui::SameLine();
        if (!app.transportBar.bpmActive) app.transportBar.bpmEdit = int(pr.bpm);
        ImGui::SetNextItemWidth(44);
        bool changed = ImGui::InputInt("##bpm", &app.transportBar.bpmEdit, 0, 0);
        bool fieldActive = ImGui::IsItemActive();
        bool finished = ImGui::IsItemDeactivatedAfterEdit();
        if (changed && !app.transportBar.bpmActive) {
            app.transportBar.bpmActive = true;
            app.transportBar.bpmBefore = pr.bpm;
        }
        if (app.transportBar.bpmActive && (finished || !fieldActive)) {
            if (float(app.transportBar.bpmEdit) != app.transportBar.bpmBefore) setTempoStep(app, float(app.transportBar.bpmEdit));
            app.transportBar.bpmActive = false;
        }
        ImGui::SameLine();
        if (pc("Decrease tempo by 1", '-', false)) setTempoStep(app, pr.bpm - 1);
        ImGui::SameLine();
        if (pc("Increase tempo by 1", '+', false)) setTempoStep(app, pr.bpm + 1);
        ImGui::SameLine();
        drawTimeSignatureControl(app);
        endBarGroup(app, kGroupTempo);
    }

    // 7. Position.
    app.grid.follow(pr.bpm, pr.tsNum, pr.tsDen);
    if (beginBarGroup(app, kGroupPosition)) {
        char bbt[48], clock[48];
        app.grid.formatTime(app.playhead, bbt, sizeof bbt);
        app.grid.formatClock(app.playhead, clock, sizeof clock);
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%s  %s", bbt, clock);
        endBarGroup(app, kGroupPosition);
    }

    // 8. Snap status.
    if (beginBarGroup(app, kGroupSnap)) {
        ImGui::AlignTextToFramePadding();
        if (app.canvas.snapEnabled) ImGui::TextColored(paletteColor(kPalAccent), "[SNAP]");
        else ImGui::TextColored(paletteColor(kPalDim), "snap ");
        ImGui::SameLine();
        ImGui::TextUnformatted(gridUnitBarLabel(app.canvas.gridUnit));
        endBarGroup(app, kGroupSnap);
    }

    // 9. Master volume.
    if (beginBarGroup(app, kGroupMaster)) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("MASTER");
        ImGui::SameLine();
        if (readoutSliderFloat("##mvol", &app.masterVolume, 0.0f, 1.5f, "%.2f", 64))
            app.engine.masterGain.store(app.masterVolume);
        endBarGroup(app, kGroupMaster);
    }

    // 10-11. Meter and scope, centred on the line.
    if (beginBarGroup(app, kGroupMeters)) {
        ImVec2 c = ImGui::GetCursorPos();
        ImGui::SetCursorPosY(c.y + (ImGui::GetFrameHeight() - 12) * 0.5f - 2);
        drawLevelMeter(app, ImGui::GetIO().DeltaTime);
        ImGui::SameLine();
        ImGui::SetCursorPosY(c.y + (ImGui::GetFrameHeight() - 18) * 0.5f);
        drawScope(app);
        ImGui::SetCursorPosY(c.y);
        ImGui::Dummy(ImVec2(0, ImGui::GetFrameHeight()));
        endBarGroup(app, kGroupMeters);
    }

    // 12. Audio status. The count drawn is remembered: a new underrun asks for a frame.
    app.transportBar.xrunsShown = app.engine.underruns.load(std::memory_order_relaxed);
    if (beginBarGroup(app, kGroupStatus)) {
        ImGui::AlignTextToFramePadding();
        if (app.engine.silent) ImGui::TextColored(paletteColor(kPalAlarm), "[SILENT AUDIO]");
        else ImGui::TextColored(paletteColor(kPalDim), app.engine.deviceStarted ? "[AUX OK]" : "[NO AUDIO]");
        const uint32_t xruns = app.engine.underruns.load(std::memory_order_relaxed);
        if (ImGui::IsItemHovered()) {
            const std::string driver = app.engine.driverName();
            if (driver.empty()) ImGui::SetTooltip("No output device is open");
            else
                ImGui::SetTooltip("%s, %s, %d frames (%.1f ms)\n%u buffer underruns", driver.c_str(),
                                  app.audio.device.empty() ? "system default" : app.audio.device.c_str(),
                                  app.engine.bufferFrames, 1000.0 * app.engine.bufferFrames / kEngineRate, xruns);
        }
        if (xruns > 0) {
            ImGui::SameLine();
            ImGui::TextColored(paletteColor(kPalAlarm), "XRUN %u", xruns);
        }
        endBarGroup(app, kGroupStatus);
    }

    // 13. Version, right-aligned with a 4 px margin: on this line when there is
    // room, else on the next one, else left out.
    char version[64];
    std::snprintf(version, sizeof version, "%s %s", kProductName, kProductVersion);
    const float versionW = ImGui::CalcTextSize(version).x;
    ImGui::SameLine();
    bool showVersion = ImGui::GetContentRegionAvail().x >= versionW + 4 + 12;
    if (!showVersion && roomForAnotherLine()) {
        ImGui::NewLine();
        showVersion = true;
    }
    if (showVersion) {
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - versionW - 4);
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", version);
    }

    ImGui::PopStyleVar();
    ImGui::End();
}

}  // namespace qd
