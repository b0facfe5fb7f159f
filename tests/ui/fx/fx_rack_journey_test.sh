#!/bin/sh
# The FX rack by hand: on a project with one audio track and an empty chain,
# the top bar's "FX RACK" toggle opens the rack (a tab of the right column),
# "+ Add FX" gets the reverb, its Size slider is dragged past its right end,
# Ctrl+S and Ctrl+Q; the saved project must hold the reverb in the chain with
# the slider's top value. The rack is kept as fx_rack.png in the build folder.
#
# At 1280 x 820 the right column starts at x 990 (290 px wide, from y 22); with
# one track the "+ Add FX" combo sits at y 225 (under the volume and pan rows)
# and lists the effects from y 249; the reverb's Size slider then spans the
# column at y 250.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
project="$JOURNEY_DIR/fx.qdmp"
cat >"$project" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 2
track 1 "Drums" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
EOF2
journey_launch "$bin" "$project"
journey_click 520 36     # FX RACK in the top bar
journey_click 1100 225   # + Add FX
journey_click 1060 249   # its first entry, the reverb
journey_drag 1100 250 1330 250  # Size, past the slider's right end
journey_move 600 700
shot="$JOURNEY_DIR/window.png"
journey_shot "$shot"
convert "$shot" -crop "290x798+$((JOURNEY_OX + 990))+$((JOURNEY_OY + 22))" +repage "$build/fx_rack.png" ||
    journey_fail "cannot crop fx_rack.png"
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

# Chain "0" (the reverb) and its size at the top of its range.
fx=$(awk '$1 == "track" && $2 == 1 {
    for (i = 1; i <= NF; i++) { if ($i == "fx") c = $(i + 1); if ($i ~ /^reverb[.]size=/) r = $i }
    print c, r; exit }' "$project")
[ "$fx" = "c:0 reverb.size=0.9" ] || journey_fail "saved chain and reverb size: '$fx', expected 'c:0 reverb.size=0.9'"
exit 0
