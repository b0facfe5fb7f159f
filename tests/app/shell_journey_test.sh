#!/bin/sh
# The shell in the real window: on a first run (no settings file) the pointer
# calibration probe comes up and two real clicks on its targets store the
# identity correction; every menu of the menu bar opens (a screenshot of each,
# menu_*.png); the bars are photographed (bars.png); Ctrl+Q quits with code 0.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
rm -f "$JOURNEY_CONF"  # a first run

# ---- first run: the calibration probe --------------------------------------------
journey_launch "$bin"
journey_shot "$build/calibration_probe.png"
# Targets at 0.28 / 0.40 and 0.72 / 0.68 of the window.
journey_click $((JOURNEY_W * 28 / 100)) $((JOURNEY_H * 40 / 100))
journey_click $((JOURNEY_W * 72 / 100)) $((JOURNEY_H * 68 / 100))
journey_settle 0.5
[ -f "$JOURNEY_CONF" ] || journey_fail "the calibration did not write the settings file"
# The clicks land on whole pixels, the targets between them: scale 1 and
# offsets 0 within a pixel's rounding.
grep -qx "mouseCalibSeen 1" "$JOURNEY_CONF" || journey_fail "calibration not marked as seen: $(cat "$JOURNEY_CONF")"
awk '$1 == "mouseScale" { s = $2 - 1; if (s < -0.005 || s > 0.005) bad = 1; n++ }
     $1 == "mouseOffX" || $1 == "mouseOffY" { if ($2 < -1 || $2 > 1) bad = 1; n++ }
     END { exit (bad || n != 3) }' "$JOURNEY_CONF" ||
    journey_fail "the calibration did not store scale 1 and offsets 0: $(grep mouse "$JOURNEY_CONF")"
# The probe is gone; the pointer overlay it leaves behind (its help panel
# outlined in the accent colour at the top centre) closes with Enter.
overlay_shown() { [ "$(journey_pixel "$1" 640 10)" = 4fdfdf ] || [ "$(journey_pixel "$1" 640 11)" = 4fdfdf ]; }
journey_shot "$JOURNEY_DIR/overlay.png"
overlay_shown "$JOURNEY_DIR/overlay.png" || journey_fail "no pointer overlay after the calibration"
journey_key Return
journey_move 600 700
journey_shot "$build/bars.png"  # top bar, transport bar, panels
overlay_shown "$build/bars.png" && journey_fail "the pointer overlay is still shown after Enter"

# ---- every menu opens ---------------------------------------------------------------
# Menu bar labels in the 8-pixel-wide font, 8 px apart (plus 2 px before each):
# File, Edit, Options, Tools, Help.
journey_key Escape
journey_shot "$JOURNEY_DIR/closed.png"
x=6
for name in File Edit Options Tools Help; do
    w=$(( ${#name} * 8 ))
    journey_click $((x + w / 2)) 11
    journey_settle 0.3
    lower=$(echo "$name" | tr 'A-Z' 'a-z')
    shot="$build/menu_$lower.png"
    journey_shot "$shot"
    # The open menu covers the area under its label.
    crop="200x160+$((JOURNEY_OX + x))+$((JOURNEY_OY + 24))"
    diff=$(compare -metric AE "$shot[$crop]" "$JOURNEY_DIR/closed.png[$crop]" null: 2>&1 | cut -d' ' -f1)
    [ "${diff:-0}" -gt 1500 ] 2>/dev/null || journey_fail "menu $name did not open (changed pixels: $diff)"
    journey_key Escape
    journey_settle 0.2
    x=$((x + w + 10))
done

# ---- Ctrl+Q quits ------------------------------------------------------------------------
journey_click $((JOURNEY_W / 2)) $((JOURNEY_H - 8))  # nothing open, the window has the keyboard
# Held for a few frames: the GUI library reads key states once per frame.
xdotool keydown ctrl q
sleep 0.15
xdotool keyup q ctrl
journey_wait_exit 5
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "Ctrl+Q ended the program with code $JOURNEY_RC"
echo ok
