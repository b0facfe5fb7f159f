#!/bin/sh
# Automation by hand: the first track's arrow opens its automation rows, the
# foot row's "+ Lane" menu adds a Volume lane, two clicks in the row draw a
# ramp from low at 1 s to high at 3 s. The rows are kept as lanes.png in the
# build folder; the curve between the points is checked in the picture. Ctrl+S
# and Ctrl+Q: the saved project still holds the track; any line the file gives
# the lane is printed (the file's lane lines are read and written elsewhere).
#
# At 1280 x 820 the first track's header starts at about (205, 99), its lane is 46
# px high; the arrow sits at (207..219, 113..125) of the header. Expanded, the
# rows start under the lane (y 146); each automation row is 34 px, the foot
# row 20 px; a row maps its lowest value to 5 px above its bottom and its
# highest to 5 px below its top. Time 0 is at x 372, 52 px a second.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
project="$JOURNEY_DIR/lanes.qdmp"
fx='fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000'
cat >"$project" <<EOF2
VANDREL_PROJECT 5
bpm 120.000
timesig 4 4
nextid 3
track 1 "Guitar" 0 0 1.000 00000000 $fx
track 2 "Keys" 0 0 1.000 00000000 $fx midi "Dazar" 0 0
EOF2
journey_launch "$bin" "$project"
journey_click 213 119             # the arrow: rows shown, only the foot row yet
journey_click 236 156             # "+ Lane" in the foot row
journey_shot "$JOURNEY_DIR/menu.png"
journey_click 262 172             # "Volume", the menu's first entry
# Volume spans 0 .. 1.6 over y 175 (lowest) .. 151 (highest) of the row.
journey_click 426 172             # 1 s, 0.2
journey_click 530 160             # 3 s, 1.0
journey_move 700 600
shot="$JOURNEY_DIR/window.png"
journey_shot "$shot"
convert "$shot" -crop "640x150+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 100))" +repage "$build/lanes.png" ||
    journey_fail "cannot crop lanes.png"
# The ramp: at 2 s (x 478) the line crosses the row half way between the points.
hit=$(journey_column_run "$shot" 478 150 30 "$(journey_pixel "$shot" 426 172)" 1)
[ -n "$hit" ] || { cp "$JOURNEY_DIR/menu.png" "$build/lanes_menu_failed.png"; journey_fail "no ramp drawn at 2 s in the Volume row (see lanes.png)"; }
[ "$hit" -ge 162 ] && [ "$hit" -le 170 ] || journey_fail "the ramp crosses 2 s at y $hit, expected about 166"
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
grep -q '^track 1 "Guitar"' "$project" || journey_fail "the saved project lost the track: $(cat "$project")"
grep 'track.volume' "$project" || echo "no lane line in the saved file"
exit 0
