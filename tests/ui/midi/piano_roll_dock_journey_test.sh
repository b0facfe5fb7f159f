#!/bin/sh
# Where the piano roll lives, read from the program's own layout dump: started
# on a project with a MIDI track (and the layout overlay's environment switch,
# which writes the dump), the piano roll is docked under the transport bar,
# the full width of the middle column down to the window's bottom, on that
# track's pattern, and no two panels overlap. Closed by the close box on its
# tab, its node folds away: the arrangement then reaches the transport bar,
# which sits at the bottom of the window.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
journey_home
project="$JOURNEY_DIR/tune.qdmp"
cat >"$project" <<'EOF2'
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 9
track 1 "Keys" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000
track 2 "Tune" 0 0 1.000 00000000 fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000 midi "Dazar" 0 0
note 2 3 60 0.000000 0.500000 0.800
note 2 4 64 0.500000 0.500000 0.800
note 2 5 67 1.000000 0.500000 0.800
note 2 6 72 1.500000 1.000000 0.800
mclip 7 2 0.000000 4.000000
mclip 8 2 4.000000 4.000000
EOF2
layout="$HOME/.config/vandrel/dorv_layout.txt"
state="$HOME/.config/vandrel/dorv_state.txt"
export QD_DEBUG_RECTS=1
journey_launch "$bin" "$project"

# The overlay writes the dump once after its tenth frame; F12 writes it (and the
# state dump) again. Waits for the dump, at most 10 s.
wait_dump() {
    n=0
    while [ $n -lt 50 ]; do
        [ -s "$layout" ] && [ -s "$state" ] && return 0
        n=$((n + 1))
        sleep 0.2
    done
    journey_fail "no layout dump at $layout"
}
# A fresh dump of what the window shows now.
dump_again() {
    rm -f "$layout" "$state"
    journey_key F12  # the dumps, and the pointer overlay...
    wait_dump
    journey_key F12  # ...which closes again
}
# "x y w h" of window $1 in the dump, empty when it is not shown.
rect() {
    awk -v n="[$1]" 'index($0, n) == 1 && /visible=1/ {
        gsub(/[^0-9,.-]+/, " ", $0); split($0, a, /[ ,]+/); print a[2], a[3], a[4], a[5] }' "$layout"
}
# Fails when two of the shown dock windows overlap (edges may touch).
no_overlap() {
    awk 'index($0, "[") == 1 && /visible=1/ && !/\// && !/##/ {
            name = substr($0, 2, index($0, "]") - 2)
            line = $0; gsub(/[^0-9,.-]+/, " ", line); split(line, a, /[ ,]+/)
            k++; nm[k] = name; x[k] = a[2]; y[k] = a[3]; w[k] = a[4]; h[k] = a[5] }
         END {
            bad = 0
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
                if (x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i]) {
                    print nm[i] " overlaps " nm[j]; bad = 1 }
            exit bad }' "$layout"
}

journey_move 1200 300
dump_again

pr=$(rect "PIANO ROLL")
arr=$(rect ARRANGEMENT)
bar=$(rect BOTTOM)
[ -n "$pr" ] || journey_fail "the piano roll is not shown: $(cat "$layout")"
[ -n "$arr" ] && [ -n "$bar" ] || journey_fail "no arrangement or transport bar: $(cat "$layout")"
set -- $pr
px=$1 py=$2 pw=$3 ph=$4
set -- $arr
ax=$1 ay=$2 aw=$3 ah=$4
set -- $bar
by=$2 bh=$4
[ "$px" = "$ax" ] && [ "$pw" = "$aw" ] || journey_fail "the piano roll ($pr) is not the width of the middle column ($arr)"
[ $((py)) -ge $((by + bh)) ] || journey_fail "the piano roll ($pr) does not lie under the transport bar ($bar)"
[ $((py + ph)) -eq "$JOURNEY_H" ] || journey_fail "the piano roll ($pr) does not reach the window's bottom"
[ $((ay + ah)) -le "$by" ] || journey_fail "the arrangement ($arr) runs into the transport bar ($bar)"
no_overlap || journey_fail "panels overlap: $(cat "$layout")"
# On the MIDI track (id 2) with its four notes.
grep -q "act=2 notes=4" "$state" || journey_fail "the piano roll is not on the MIDI track: $(cat "$state")"

# Closed by the box on its tab: the bottom node folds away.
journey_piano_roll_close_box
journey_click "$PR_CLOSE_X" "$PR_CLOSE_Y"
journey_move 1200 300
dump_again
[ -z "$(rect "PIANO ROLL")" ] || journey_fail "the piano roll is still shown: $(cat "$layout")"
set -- $(rect ARRANGEMENT)
ay=$2 ah=$4
set -- $(rect BOTTOM)
by=$2 bh=$4
[ $((ay + ah)) -eq "$by" ] || journey_fail "the arrangement does not reach the transport bar: $(cat "$layout")"
[ $((by + bh)) -eq "$JOURNEY_H" ] || journey_fail "the transport bar is not at the bottom: $(cat "$layout")"
no_overlap || journey_fail "panels overlap: $(cat "$layout")"
journey_quit
[ "$JOURNEY_RC" -eq 0 ] || journey_fail "the program ended with code $JOURNEY_RC"
exit 0
