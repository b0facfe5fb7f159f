# A small project for the arrangement window tests, written into folder $1:
# two tone samples, three audio tracks (the third muted) with clips of
# different lengths, fades, a stretched coloured clip with a note and a
# reversed pitch-locked one, and a MIDI track with a pattern. Sourced.
arrangement_fixture() {
    ffmpeg -v error -f lavfi -i "sine=frequency=2:sample_rate=44100:duration=6,volume=6" -c:a pcm_s16le "$1/wave.wav" &&
        ffmpeg -v error -f lavfi -i "anoisesrc=d=3:c=pink:a=0.5:r=44100" -c:a pcm_s16le "$1/noise.wav" ||
        { echo "could not make the sample fixtures"; exit 1; }
    fx='fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000'
    cat >"$1/song.qdmp" <<EOF
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 40
sample 1 "wave.wav" 00000000 0.0000 0.0000
sample 2 "noise.wav" 00000000 0.0000 0.0000
track 3 "Drums" 0 0 1.000 00000000 $fx
track 4 "Bass" 0 0 1.000 00000000 $fx
track 5 "Muted" 1 0 1.000 00000000 $fx
track 6 "Synth" 0 0 1.000 00000000 $fx midi "Dazar" 0 0
note 6 7 60 0.000000 0.500000 0.800
note 6 8 64 0.500000 0.500000 0.800
note 6 9 67 1.000000 1.000000 0.800
clip 10 3 1 1.000000 4.000000 0.000000 4.000000 1.000000 0 1.000 "wave" 0.500000 1.000000 0 0 00000000 ""
clip 11 4 2 2.000000 2.000000 0.000000 3.000000 1.500000 0 0.800 "noise" 0.000000 0.000000 0 0 FF3050C0 "a note here"
clip 12 5 2 6.000000 3.000000 0.000000 3.000000 1.000000 1 1.000 "locked" 0.000000 0.000000 0 1 00000000 ""
mclip 13 6 0.000000 1.000000
EOF
}

# Canvas origin in window coordinates from a screenshot $1: the ruler's top
# outline is the first row of the line colour (3a3a3a) followed by the ruler
# colour (1b1b1b), searched down the column at window x 600 (a lane area);
# its left end is found along that row. Sets CX, CY.
canvas_origin() {
    CY=""
    y=30
    while [ $y -lt 140 ]; do
        if [ "$(journey_pixel "$1" 600 $y)" = 3a3a3a ] && [ "$(journey_pixel "$1" 600 $((y + 1)))" = 1b1b1b ]; then
            CY=$y
            break
        fi
        y=$((y + 1))
    done
    [ -n "$CY" ] || journey_fail "no ruler found in $1"
    x=190
    while [ $x -lt 240 ] && [ "$(journey_pixel "$1" $x $((CY + 1)))" != 1b1b1b ]; do x=$((x + 1)); done
    CX=$((x - 1))
}

# Window x of time $1 (seconds) at zoom $2 px/s and scroll $3 px, with the 168 px header column.
time_x() { awk -v t="$1" -v z="$2" -v s="$3" -v o="$CX" 'BEGIN { printf "%d", o + t * z + 168 - s + 0.5 }'; }
# Window y of lane $1's top.
lane_y() { echo $((CY + 26 + $1 * 46)); }

# The piano roll opens docked under the transport bar, in the bottom half of
# the middle column; the close box on its tab closes it, and the arrangement
# takes the whole column (the tests' lane positions assume it).
close_piano_roll() {
    journey_piano_roll_close_box
    journey_click "$PR_CLOSE_X" "$PR_CLOSE_Y"
    journey_move 100 600
}
