#!/bin/sh
# A real journey with X events: a WAV imported with --import appears as a row
# of the samples panel; dragging that row onto the second lane at about 4 s
# places a clip there; Ctrl+S saves into the project's own file and Ctrl+Q
# quits. The saved file then holds the clip on the second track at the
# snapped time.
here=$(dirname "$0")
. "$here/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$here/arrangement_fixture.sh"
. "$here/sample_row.sh"
journey_home
ffmpeg -v error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=1.5" -c:a pcm_s16le "$JOURNEY_DIR/hit.wav" ||
    journey_fail "could not make the sample"
fx='fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000'
cat >"$JOURNEY_DIR/empty.qdmp" <<EOT
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 10
track 1 "One" 0 0 1.000 00000000 $fx
track 2 "Two" 0 0 1.000 00000000 $fx
track 3 "Three" 0 0 1.000 00000000 $fx
EOT
printf 'tool 0\nsnap 1\ngrid 3\nzoom 52\nscrollX 0\nscrollY 0\n' >>"$JOURNEY_CONF"  # select, 1/8 grid

journey_launch "$bin" "$JOURNEY_DIR/empty.qdmp" --import "$JOURNEY_DIR/hit.wav"
close_piano_roll
journey_shot "$JOURNEY_DIR/before.png"
canvas_origin "$JOURNEY_DIR/before.png"

sample_row "$JOURNEY_DIR/before.png"

# Drag from the row's name onto the second lane (index 1) at 4 s.
journey_drag 90 "$ROW_Y" "$(time_x 4 52 0)" $(($(lane_y 1) + 23))
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "the program exited $JOURNEY_RC"

song="$JOURNEY_DIR/empty.qdmp"
# clip id track sample start length ...
got=$(awk '$1 == "clip" { print $3, $5 }' "$song")
[ "$got" = "2 4.000000" ] || journey_fail "saved clips (track start): '$got', expected one clip on track 2 at 4 s"
exit 0
