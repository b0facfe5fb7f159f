#!/bin/sh
# Pan by hand: on a project with an audio and a MIDI track, the audio track's
# pan control in its header is dragged a quarter of its width to the left (half
# way left); the MIDI track's is dragged right, then double-clicked back to the
# centre. Ctrl+S and Ctrl+Q: the saved project holds the audio track's pan and
# no pan for the other. The headers are kept as pan.png in the build folder.
#
# At 1280 x 820 the first track's header starts at (206, 100), the second's
# 46 px lower; each pan control spans x 212..260, y 125..141 of its header.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
project="$JOURNEY_DIR/pan.qdmp"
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
journey_drag 236 133 224 133      # Guitar: 12 px left of the centre, L50
journey_drag 236 179 260 179      # Keys: right ...
journey_double_click 236 179      # ... and back to the centre
journey_move 700 600
shot="$JOURNEY_DIR/window.png"
journey_shot "$shot"
convert "$shot" -crop "380x110+$((JOURNEY_OX + 206))+$((JOURNEY_OY + 100))" +repage "$build/pan.png" ||
    journey_fail "cannot crop pan.png"
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"
pans=$(awk '$1 == "pan" { printf "%s=%s ", $2, $3 }' "$project")
[ "$pans" = "1=-0.5 " ] || journey_fail "saved pans: '$pans', expected '1=-0.5 ' (Keys back in the centre): $(cat "$project")"
exit 0
