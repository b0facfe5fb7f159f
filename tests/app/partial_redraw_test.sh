#!/bin/sh
# Under the software rasterizer the program redraws only what changed. After a
# run of such frames (a song playing, the playhead crossing both the
# arrangement and the piano roll, a menu opened and closed, the canvas
# scrolled) the window must show exactly what one whole redraw of the same
# state shows: the window is unmapped and mapped again, which makes the program
# draw everything, and the two screenshots are compared pixel for pixel.
. "$(dirname "$0")/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home

# One synthesizer track with a pattern; opening it shows the piano roll too.
project="$JOURNEY_DIR/small.qdmp"
{
    printf 'VANDREL_PROJECT 3\nbpm 120.000\ntimesig 4 4\nnextid 30\n'
    printf 'track 1 "Synth" 0 0 0.500 00000000 midi "Dazar" 0 0\n'
    n=0
    while [ $n -lt 16 ]; do
        printf 'note 1 %d %d %d.%02d0000 0.200000 0.800\n' $((n + 2)) $((48 + n * 5 % 24)) $((n / 4)) $((n % 4 * 25))
        n=$((n + 1))
    done
    printf 'mclip 20 1 0.000000 4.000000\nmclip 21 1 4.000000 4.000000\n'
} >"$project"

journey_launch "$bin" "$project"
journey_key space
sleep 1.5
journey_key space
journey_click 60 11          # the Edit menu opens over the panels...
journey_key Escape           # ...and closes
journey_wheel 600 300 down 3
sleep 2                      # hover glows and the selection halo come to rest

a="$JOURNEY_DIR/partial.png"
b="$JOURNEY_DIR/whole.png"
journey_shot "$a"
xdotool windowunmap --sync "$JOURNEY_WIN"
xdotool windowmap --sync "$JOURNEY_WIN"
sleep 1
journey_shot "$b"
journey_quit

differ=$(compare -metric AE "$a" "$b" null: 2>&1) || true
if [ "$differ" != 0 ]; then
    [ -n "$2" ] && cp "$a" "$2/partial_redraw_partial.png" && cp "$b" "$2/partial_redraw_whole.png"
    journey_fail "$differ pixels differ between the partly redrawn window and a whole redraw"
fi
exit 0
