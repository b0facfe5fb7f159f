#!/bin/sh
# A real journey through the arrangement with X events: the wheel over the
# ruler zooms in about the pointer, a knife click cuts every clip crossing that
# time, Ctrl+S saves the project into its own file, Ctrl+Q quits; the saved
# file then holds the two pieces of the cut clip.
here=$(dirname "$0")
. "$here/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$here/arrangement_fixture.sh"
journey_home
arrangement_fixture "$JOURNEY_DIR"
printf 'tool 1\nsnap 1\ngrid 3\nzoom 52\nscrollX 0\nscrollY 0\n' >>"$JOURNEY_CONF"  # knife, 1/8 grid

journey_launch "$bin" "$JOURNEY_DIR/song.qdmp"
close_piano_roll
journey_shot "$JOURNEY_DIR/before.png"
canvas_origin "$JOURNEY_DIR/before.png"

# One notch up over the ruler at 2 s: 52 -> 61.36 px/s with 2 s kept under the
# pointer, so the scroll becomes 2 x 9.36 px.
journey_wheel "$(time_x 2 52 0)" $((CY + 13)) up 1
# Knife click on the "wave" clip (lane 0, 1..5 s) at 3 s.
journey_click "$(time_x 3 61.36 18.72)" $(($(lane_y 0) + 30))
journey_key ctrl+s
journey_quit
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "the program exited $JOURNEY_RC"

song="$JOURNEY_DIR/song.qdmp"
# clip id track sample start length ...
left=$(awk '$1 == "clip" && $2 == 10 { print $5, $6 }' "$song")
right=$(awk '$1 == "clip" && $3 == 3 && $5 == "3.000000" { print $5, $6, $7, $8 }' "$song")
[ "$left" = "1.000000 2.000000" ] || journey_fail "the cut clip's left piece is '$left', expected start 1 length 2"
[ "$right" = "3.000000 2.000000 2.000000 4.000000" ] ||
    journey_fail "no right piece at 3 s with the source 2..4 s (got '$right')"
# The clip on the second lane crossed 3 s as well: a knife click cuts every clip there.
n=$(awk '$1 == "clip" && $3 == 4' "$song" | wc -l)
[ "$n" -eq 2 ] || journey_fail "the second lane holds $n clips, expected 2"
exit 0
