#!/bin/sh
# A beat made by hand: on a project with one empty pattern, the PATTERNS tab,
# "Use Studio Drum Kit", steps of the drum grid clicked on (one of them clicked
# off again), the CUT knob of the TRACK INSPECTOR dragged up 40 px, Ctrl+S and
# Ctrl+Q; the saved project must hold the instrument, the notes at their steps
# and the knob's value.
#
# At 1280 x 820 the left column is 204 px wide from y 22; with the drum kit in
# use, step button s (0..15) of drum row r (Kick, Snare, Closed Hat, Open Hat)
# is centred at x 20 + 19 (s mod 8), y 202 + 40 (2 r + s / 8). The right column
# starts at x 990; the CUT knob's face is centred at x 1026.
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
nextid 3
track 1 "Beat" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Dazar" 0 0
mclip 2 1 0.000000 4.000000
EOF2
journey_launch "$bin" "$project"
journey_click 120 34    # the PATTERNS tab
journey_move 600 400
journey_shot "$JOURNEY_DIR/start.png"
# "Use Studio Drum Kit" stands where the first row of steps will be, one line higher.
kit=$(journey_column_run "$JOURNEY_DIR/start.png" 6 150 80 1c1c1a 15)
[ -n "$kit" ] || { cp "$JOURNEY_DIR/start.png" "$build/drum_grid_failed.png"; journey_fail "no drum kit button (drum_grid_failed.png)"; }
journey_click 80 $((kit + 8))

step() {  # row step
    journey_click $((20 + 19 * ($2 % 8))) $((202 + 40 * (2 * $1 + $2 / 8)))
}
step 0 0
step 0 4
step 0 8
step 0 12
step 1 4
step 1 12
step 2 2
step 0 8  # off again
journey_move 600 400
journey_shot "$JOURNEY_DIR/grid.png"
convert "$JOURNEY_DIR/grid.png" -crop "204x798+$JOURNEY_OX+$((JOURNEY_OY + 22))" +repage "$build/drum_grid_journey.png"
# The inspector beside it shows the bank of the kit now in use.
convert "$JOURNEY_DIR/grid.png" -crop "290x798+$((JOURNEY_OX + 990))+$((JOURNEY_OY + 22))" +repage \
    "$build/inspector_drum_kit.png"

# The CUT knob: the first run of its face colour (2e302c) down the column.
knob=$(journey_column_run "$JOURNEY_DIR/grid.png" 1026 300 500 2e302c 8)
[ -n "$knob" ] || { cp "$JOURNEY_DIR/grid.png" "$build/drum_grid_failed.png"; journey_fail "no CUT knob (drum_grid_failed.png)"; }
journey_drag 1026 $((knob + 10)) 1026 $((knob - 30))
journey_move 600 400
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

grep -q '^track 1 "Beat" .* midi "Studio" 5 0$' "$project" || journey_fail "the drum kit is not the instrument: $(grep '^track' "$project")"
notes=$(awk '$1 == "note" && $2 == 1 {print $4, $5, $6, $7}' "$project" | sort)
want="36 0.000000 0.102500 0.840
36 0.500000 0.102500 0.840
36 1.500000 0.102500 0.840
38 0.500000 0.102500 0.840
38 1.500000 0.102500 0.840
42 0.250000 0.102500 0.840"
[ "$notes" = "$want" ] || journey_fail "saved notes (pitch start length velocity):
$notes
expected:
$want"
# 40 px up at 0.0075 per pixel.
grep -qx "syn 1 0.3000 0.0000 0.0000 0.0000" "$project" || journey_fail "the CUT knob did not store 0.3: $(grep '^syn' "$project")"
exit 0
