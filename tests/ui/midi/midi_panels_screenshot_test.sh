#!/bin/sh
# The patterns panel and the track inspector in the real window, on a project
# with one drum pattern: PATTERNS is brought to the front of the left column by
# its tab (the piano roll stays docked under the transport bar, between the
# columns), and the two columns are kept as drum_grid.png and inspector.png in
# the build folder.
# The six drum notes of the project must light six steps of the grid.
#
# At 1280 x 820: menu bar 22 px, tab strips from y 22; left column 204 px
# wide, right column from x 990.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
project="$JOURNEY_DIR/beat.qdmp"
cat >"$project" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 9
track 1 "Beat" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Studio" 5 0
note 1 3 36 0.000000 0.102500 0.840
note 1 4 36 1.000000 0.102500 0.840
note 1 5 38 0.500000 0.102500 0.840
note 1 6 38 1.500000 0.102500 0.840
note 1 7 42 0.250000 0.102500 0.840
note 1 8 46 1.750000 0.102500 0.840
mclip 2 1 0.000000 4.000000
EOF2
journey_launch "$bin" "$project"
journey_click 120 34     # the PATTERNS tab
journey_move 600 400
shot="$JOURNEY_DIR/window.png"
journey_shot "$shot"
convert "$shot" -crop "204x798+$JOURNEY_OX+$((JOURNEY_OY + 22))" +repage "$build/drum_grid.png" ||
    journey_fail "cannot crop drum_grid.png"
convert "$shot" -crop "290x798+$((JOURNEY_OX + 990))+$((JOURNEY_OY + 22))" +repage "$build/inspector.png" ||
    journey_fail "cannot crop inspector.png"
# Six lit steps (accent 4fdfdf behind a dark "X", 17 x 18 px each) in the grid.
lit=$(convert "$build/drum_grid.png" -depth 8 txt:- | grep -ic '#4FDFDF')
[ "$lit" -gt $((6 * 17 * 18 / 2)) ] || journey_fail "only $lit accent pixels in drum_grid.png: the six steps are not lit"
# The other two tabs of the inspector draw without trouble: NOTES lists the six
# notes (kept as inspector_notes.png).
journey_click 1097 59  # FX
journey_click 1181 59  # NOTES (after INSTRUMENT, FX and CLIP)
journey_move 600 400
journey_shot "$shot"
kill -0 "$JOURNEY_PID" 2>/dev/null || journey_fail "the program ended after the FX and NOTES tabs"
convert "$shot" -crop "290x798+$((JOURNEY_OX + 990))+$((JOURNEY_OY + 22))" +repage "$build/inspector_notes.png" ||
    journey_fail "cannot crop inspector_notes.png"
exit 0
