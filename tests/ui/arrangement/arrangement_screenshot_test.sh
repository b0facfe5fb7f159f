#!/bin/sh
# The arrangement in the real window under Xvfb with a small project: a
# screenshot kept as arrangement.png in the build folder, and the colours of a
# clip body (its own colour), the ruler and the playhead line where the
# canvas geometry puts them; then the clip's context menu (context_menu.png).
here=$(dirname "$0")
. "$here/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$here/arrangement_fixture.sh"
journey_home
arrangement_fixture "$JOURNEY_DIR"
shot="$build/arrangement.png"
rm -f "$shot"

journey_launch "$bin" "$JOURNEY_DIR/song.qdmp"
close_piano_roll  # leaves the pointer away from the canvas: nothing hovered
journey_settle 0.5
journey_shot "$shot"
canvas_origin "$shot"

fail=0
is() {  # name x y colour
    got=$(journey_pixel "$shot" "$2" "$3")
    [ "$got" = "$4" ] || { echo "$1 at ($2, $3): $got, expected $4"; fail=1; }
}
# The coloured clip (lane 1, 2..4 s): its body below the waveform and gain bar.
is "clip body" "$(time_x 3.0 52 0)" $(($(lane_y 1) + 42)) c05030
# The ruler inside bar 3, clear of its label and ticks.
is "ruler" "$(time_x 5.3 52 0)" $((CY + 12)) 1b1b1b
# The playhead at 0 s: the accent line below the ruler, under the last lane.
is "playhead" "$(time_x 0 52 0)" $(($(lane_y 4) + 20)) 4fdfdf
# A muted lane carries its red tint; an audible one does not.
muted=$(journey_pixel "$shot" "$(time_x 0.5 52 0)" $(($(lane_y 2) + 40)))
audible=$(journey_pixel "$shot" "$(time_x 0.5 52 0)" $(($(lane_y 0) + 40)))
[ "$muted" != "$audible" ] || { echo "muted lane looks like an audible one ($muted)"; fail=1; }

# The coloured clip's context menu with its Clip Color list, kept as
# context_menu.png: the menu opens at the pointer and the list lies beside it.
journey_click "$(time_x 3.0 52 0)" $(($(lane_y 1) + 30)) 3
menu="$build/context_menu.png"
journey_shot "$menu"
# Clip Color is the eleventh item, below two separators.
journey_move $(($(time_x 3.0 52 0) + 40)) $(($(lane_y 1) + 30 + 6 + 9 * 19 + 2 * 7 + 9))
journey_settle 0.6
journey_shot "$menu"
exit $fail
