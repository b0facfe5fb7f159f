#!/bin/sh
# A real journey through the arrangement with X events: the wheel over the
# ruler zooms in about the pointer, a knife click cuts every clip crossing that
# time, Ctrl+S saves the project into its own file; the saved file then holds
# the two pieces of the cut clip. A second cut is saved with Ctrl+S typed as
# fast as xdotool types (both keys pressed and released within a frame or
# two): it saves, and does not toggle snap. Ctrl+Q then quits without asking.
# The project was opened by a relative path from another folder: its sample
# paths stay relative to its own folder, and a render started from a third
# folder finds every sample.
here=$(dirname "$0")
. "$here/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$here/arrangement_fixture.sh"
journey_home
arrangement_fixture "$JOURNEY_DIR"
printf 'tool 1\nsnap 1\ngrid 3\nzoom 52\nscrollX 0\nscrollY 0\n' >>"$JOURNEY_CONF"  # knife, 1/8 grid

mkdir -p "$JOURNEY_DIR/elsewhere" "$JOURNEY_DIR/third"
cd "$JOURNEY_DIR/elsewhere" || exit 1
journey_launch "$bin" ../song.qdmp
close_piano_roll
journey_shot "$JOURNEY_DIR/before.png"
canvas_origin "$JOURNEY_DIR/before.png"

# One notch up over the ruler at 2 s: 52 -> 61.36 px/s with 2 s kept under the
# pointer, so the scroll becomes 2 x 9.36 px.
journey_wheel "$(time_x 2 52 0)" $((CY + 13)) up 1
# Knife click on the "wave" clip (lane 0, 1..5 s) at 3 s.
journey_click "$(time_x 3 61.36 18.72)" $(($(lane_y 0) + 30))
journey_key ctrl+s
journey_settle 0.5
song="$JOURNEY_DIR/first.qdmp"
cp "$JOURNEY_DIR/song.qdmp" "$song"
# clip id track sample start length ...
left=$(awk '$1 == "clip" && $2 == 10 { print $5, $6 }' "$song")
right=$(awk '$1 == "clip" && $3 == 3 && $5 == "3.000000" { print $5, $6, $7, $8 }' "$song")
[ "$left" = "1.000000 2.000000" ] || journey_fail "the cut clip's left piece is '$left', expected start 1 length 2"
[ "$right" = "3.000000 2.000000 2.000000 4.000000" ] ||
    journey_fail "no right piece at 3 s with the source 2..4 s (got '$right')"
# The clip on the second lane crossed 3 s as well: a knife click cuts every clip there.
n=$(awk '$1 == "clip" && $3 == 4' "$song" | wc -l)
[ "$n" -eq 2 ] || journey_fail "the second lane holds $n clips, expected 2"

# The knife at 7 s on the third lane (the "locked" clip, 6..9 s), saved with
# xdotool's own chord once the window has gone idle: the Ctrl press wakes it,
# and the next frame sees S go down and up and Ctrl go up (12 ms apart).
journey_click "$(time_x 7 61.36 18.72)" $(($(lane_y 2) + 30))
journey_settle 2
xdotool key ctrl+s
journey_settle 0.5
song="$JOURNEY_DIR/song.qdmp"
n=$(awk '$1 == "clip" && $3 == 5' "$song" | wc -l)
[ "$n" -eq 2 ] || journey_fail "after a fast Ctrl+S the third lane holds $n clips, expected 2"
# Without any delay between the events as well; neither chord toggles snap.
journey_settle 2
xdotool key --delay 0 ctrl+s
journey_settle 0.5
journey_quit
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "the program exited $JOURNEY_RC"
grep -qx "snap 1" "$JOURNEY_CONF" || journey_fail "a fast Ctrl+S toggled snap: $(grep '^snap' "$JOURNEY_CONF")"

samples=$(awk '$1 == "sample" { print $3 }' "$song" | tr '\n' ' ')
[ "$samples" = '"wave.wav" "noise.wav" ' ] ||
    journey_fail "sample paths not relative to the project's folder: $samples"
cd "$JOURNEY_DIR/third" || exit 1
"$bin" --render "$song" "$JOURNEY_DIR/third/out.wav" >/dev/null 2>"$JOURNEY_DIR/render.err" ||
    journey_fail "the render failed: $(cat "$JOURNEY_DIR/render.err")"
grep -q "missing sample" "$JOURNEY_DIR/render.err" && journey_fail "$(cat "$JOURNEY_DIR/render.err")"
exit 0
