#!/bin/sh
# The samples panel and a sample drag in the real window under Xvfb, kept as
# build artifacts: samples.png (the pool of the arrangement fixture plus a
# file given with --import, one sample coloured) and gestures.png (a row
# dragged over the second lane: the ghost of the clip it would place and the
# label box that follows the pointer, beside clips with fades, a note and a
# reversed one). Checks the row's waveform and stripe colours and that the
# ghost is drawn where the drop would place the clip.
here=$(dirname "$0")
. "$here/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
. "$here/arrangement_fixture.sh"
. "$here/sample_row.sh"
journey_home
arrangement_fixture "$JOURNEY_DIR"
# The noise sample gets a colour: its row shows the stripe and the swatch.
sed -i 's/^sample 2 "noise.wav" 00000000/sample 2 "noise.wav" FF3050C0/' "$JOURNEY_DIR/song.qdmp"
ffmpeg -v error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=95" -c:a pcm_s16le "$JOURNEY_DIR/long_take.wav" ||
    journey_fail "could not make the sample"
samples="$build/samples.png"
gestures="$build/gestures.png"
rm -f "$samples" "$gestures"

journey_launch "$bin" "$JOURNEY_DIR/song.qdmp" --import "$JOURNEY_DIR/long_take.wav"
close_piano_roll
journey_settle 0.5
journey_shot "$samples"
canvas_origin "$samples"
sample_row "$samples"

fail=0
# The second row (the coloured noise sample) lies a row (30 px and the item
# spacing) below the first: its waveform is drawn in the sample's colour.
[ -n "$(journey_column_run "$samples" 24 $((ROW_Y + 20)) 30 c05030 1)" ] ||
    { echo "the coloured sample's row does not show its colour"; fail=1; }

# Hold a row over the second lane at 7 s: the ghost and the label box show.
x0=90
y0=$ROW_Y
x1=$(time_x 7 52 0)
y1=$(($(lane_y 1) + 23))
journey_drag_held $x0 $y0 $x1 $y1
journey_settle 0.5
journey_shot "$gestures"
xdotool mousemove "$((JOURNEY_OX + 100))" "$((JOURNEY_OY + 700))"
journey_settle 0.1
xdotool mouseup 1
journey_settle
# The ghost's waveform-free corner right of the pointer on lane 1 differs from the bare lane.
ghost=$(journey_pixel "$gestures" "$(time_x 7.6 52 0)" $(($(lane_y 1) + 40)))
bare=$(journey_pixel "$samples" "$(time_x 7.6 52 0)" $(($(lane_y 1) + 40)))
[ "$ghost" != "$bare" ] || { echo "no ghost drawn on the second lane during the drag ($ghost)"; fail=1; }
# The import left the project modified: the program is ended at the test's exit.
exit $fail
