# Shared by the piano roll window tests (sourced after journey.sh, with $bin and
# $build set): piano_roll_three_notes opens a project with one MIDI track (the
# piano roll shows it at start-up), clicks three notes into the grid and drags
# the first one up an octave. It leaves `row`, `x`, gridTop, gridBottom and
# $project for the test.
#
# At 1280 x 820 the piano roll opens docked under the transport bar: its node
# starts at (204, 390), 786 wide, and the window lies under the node's 22 px
# tab strip, 786 x 408 at (204, 412). The grid starts 69 px from its left edge
# (x 273) and ends 116 px above its bottom (y 704); 52 px per second, 16 px per
# row, top row pitch 84. The grid's top depends on the toolbar's height and is
# found in a screenshot.
piano_roll_three_notes() {
    journey_home
    project="$JOURNEY_DIR/song.qdmp"
    cat >"$project" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 3
track 1 "Lead" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Dazar" 0 0
mclip 2 1 0.000000 4.000000
EOF2
    journey_launch "$bin" "$project"
    journey_move 1200 800  # keep the hover ghost out of the grid

    gridLeft=273
    gridBottom=704
    # The grid's background (1e1e21) starts just under its top line: one column
    # of a screenshot, a pixel a line. A slow start may need a few tries.
    gridTop=""
    tries=0
    while [ -z "$gridTop" ] && [ $tries -lt 20 ]; do
        tries=$((tries + 1))
        journey_shot "$JOURNEY_DIR/first.png"
        col=$(convert "$JOURNEY_DIR/first.png" -crop "1x260+$((JOURNEY_OX + gridLeft + 11))+$((JOURNEY_OY + 420))" -depth 8 rgb:- |
            od -An -v -tx1 -w3 | tr -d ' ')
        first=$(echo "$col" | grep -n '^1e1e21$' | head -n 1 | cut -d: -f1)
        if [ -n "$first" ]; then gridTop=$((420 + first - 2)); else sleep 0.5; fi
    done
    [ -n "$gridTop" ] || { cp "$JOURNEY_DIR/first.png" "$build/piano_roll_failed.png"; journey_fail "no piano roll grid in the window (the last try is piano_roll_failed.png)"; }
    row() { echo $((gridTop + (84 - $1) * 16 + 8)); }
    x() { echo $((gridLeft + $1 * 52 / 100)); }  # time in hundredths of a second

    # A click on empty grid that must leave a note drawn there. On a loaded machine
    # the program may draw slowly: look again, and click again only while the
    # place is still empty (a second click on a note only selects it).
    add_note() {  # x y
        n=0
        while [ $n -lt 3 ]; do
            n=$((n + 1))
            journey_click "$1" "$2"
            journey_move 1200 800
            journey_settle 0.5
            journey_shot "$JOURNEY_DIR/check.png"
            [ "$(journey_pixel "$JOURNEY_DIR/check.png" "$1" "$2")" != 1e1e21 ] && return 0
        done
        journey_fail "clicking ($1, $2) added no note"
    }
    # Three clicks, each a little after the beat it snaps to (1/4 grid: 0.5 s).
    add_note "$(x 55)" "$(row 72)"
    add_note "$(x 105)" "$(row 76)"
    add_note "$(x 155)" "$(row 79)"
    # The first note (0.5 s, 0.5 s long) up an octave, by its middle.
    journey_drag "$(x 75)" "$(row 72)" "$(x 75)" "$(row 84)"
}
