#!/bin/sh
# The pictures of docs/guide.md and README.md, taken from the real program
# under its own X server at 1280 x 820 and cropped to the panel they explain:
#
#   sh tests/docs/guide_pictures.sh PROGRAM BUILD OUTDIR
#
# (`make docs` writes them into docs/images.) Two runs of the program: the first
# makes a song from scratch the way the guide tells it (two samples of the demo
# song imported through the file browser, clips placed, trimmed, faded and cut, a
# beat, a bass line with a cutoff sweep, a reverb, a package); the second opens
# the demo song for the panel pictures. The program writes the rectangles of
# its windows to $QD_LAYOUT_FILE, and the crops follow them.
#
# A step that does not change what the program holds (a file that should exist,
# a window that should open) ends the script with 1, so a changed panel shows
# up as a failure here rather than as a wrong picture.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
out="$3"
[ -n "$out" ] || { echo "usage: guide_pictures.sh PROGRAM BUILD OUTDIR"; exit 2; }
mkdir -p "$out" || exit 1
# Absolute paths: the first run starts in the song's folder.
out=$(cd "$out" && pwd)
bin=$(realpath "$bin")
build=$(cd "$build" && pwd)
. "$here/../ui/arrangement/arrangement_fixture.sh"  # canvas_origin, time_x, lane_y

journey_home
# A long buffer: the dummy output then keeps its pace on a busy machine, and
# the transport bar shows no underruns.
echo "audioBuffer 2048" >>"$JOURNEY_CONF"
export QD_LAYOUT_FILE="$JOURNEY_DIR/layout.txt"

# ---- helpers ----------------------------------------------------------------------

# A shorter pause after each click and key than journey.sh's: the program reads
# its pointer and key events in order, and every picture waits for its frame.
journey_settle() { sleep "${1:-0.15}"; }

# Rectangle of the shown window named $1 (the newest one when several match
# the awk pattern $2 given instead of a name). Sets RX RY RW RH.
window_rect() {
    line=$(awk -v n="$1" -v p="$2" '{ name = $5; for (i = 6; i <= NF; i++) name = name " " $i
        if ((n != "" && name == n) || (p != "" && name ~ p)) l = $0 } END { print l }' "$QD_LAYOUT_FILE" 2>/dev/null)
    [ -n "$line" ] || journey_fail "no window '$1$2' is shown; windows: $(cat "$QD_LAYOUT_FILE")"
    set -- $line
    RX=$1 RY=$2 RW=$3 RH=$4
}

# Waits up to 3 s for the window named $1 to be shown, then sets its rectangle.
wait_window() {
    n=0
    while ! awk -v n="$1" '{ name = $5; for (i = 6; i <= NF; i++) name = name " " $i; if (name == n) f = 1 } END { exit !f }' \
        "$QD_LAYOUT_FILE" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt 30 ] && journey_fail "the window '$1' did not open; windows: $(cat "$QD_LAYOUT_FILE")"
        sleep 0.1
    done
    window_rect "$1"
}

# picture NAME X Y W H: that rectangle (window coordinates) of a fresh
# screenshot, written as OUTDIR/NAME.png without time stamps, so an unchanged
# picture is an unchanged file.
picture() {
    journey_settle 0.3
    journey_shot "$JOURNEY_DIR/screen.png"
    convert "$JOURNEY_DIR/screen.png" -crop "${4}x${5}+$((JOURNEY_OX + $2))+$((JOURNEY_OY + $3))" +repage -strip \
        -define png:exclude-chunks=date,time "$out/$1.png" || journey_fail "cannot write $out/$1.png"
}

# A docked panel with its tab strip (22 px above the window).
panel_picture() {  # NAME WINDOW [height]
    window_rect "$2"
    h=$((RH + 22))
    [ -n "$3" ] && [ "$3" -lt $h ] && h=$3
    picture "$1" "$RX" $((RY - 22)) "$RW" "$h"
}

# A window of its own (dialog, menu) with a margin of m px.
window_picture() {  # NAME WINDOW [margin]
    window_rect "$2"
    m=${3:-0}
    picture "$1" $((RX - m)) $((RY - m)) $((RW + 2 * m)) $((RH + 2 * m))
}

# The lanes of the arrangement from its tool strip down, h px high.
arrangement_picture() {  # NAME h
    window_rect ARRANGEMENT
    picture "$1" "$RX" "$RY" "$RW" "$2"
}

# GUIDE_DEBUG=folder keeps a whole screenshot of the moments named.
debug_shot() { [ -n "$GUIDE_DEBUG" ] && journey_shot "$GUIDE_DEBUG/$1.png"; }

quiet_pointer() { journey_move 1200 810; }

# File menu item n (0 = New Project), counting the separators above it.
file_menu() {  # index separators
    journey_click 20 10
    journey_click 100 $((22 + 6 + 9 + 19 * $1 + 7 * $2))
}

stop_program() {
    kill -KILL "$JOURNEY_PID" 2>/dev/null
    wait "$JOURNEY_PID" 2>/dev/null
    JOURNEY_PID=""
}

# ---- a first song -----------------------------------------------------------------

song="$HOME/first-song"  # shown as "~/first-song" by the file browser
mkdir -p "$song"
for s in pad bell; do
    cp "$build/examples/demo/samples/$s.wav" "$song/" || journey_fail "no demo sample $s.wav in $build (build the demo song first)"
done
cd "$song" || exit 1
journey_launch "$bin"
quiet_pointer

# 1. Import: the file browser lists bell and pad under "..".
import_sample() {  # row (1 = first file) [picture]
    window_rect SAMPLES
    journey_click $((RX + 60)) $((RY + 15))  # [ IMPORT... ]
    wait_window "Import Sample"
    journey_click $((RX + 60)) $((RY + 89 + 19 * $1))
    [ -n "$2" ] && { quiet_pointer; window_picture "$2" "Import Sample"; }
    journey_click $((RX + 436)) $((RY + 364))  # [ OK ]
}
import_sample 2 song-import
import_sample 1
# The ruler in a screenshot; a busy machine may take a few frames to draw it.
n=0
while journey_shot "$JOURNEY_DIR/screen.png" && ! (canvas_origin "$JOURNEY_DIR/screen.png" >/dev/null); do
    n=$((n + 1))
    [ $n -ge 10 ] && { cp "$JOURNEY_DIR/screen.png" "$build/guide_pictures_failed.png"; break; }
    sleep 0.3
done
canvas_origin "$JOURNEY_DIR/screen.png"
sample_y() { echo $((87 + 32 * $1)); }  # rows in import order: pad, bell, pluck

# 2. The pad onto the third lane at 0 s (a picture while held), the bell onto the fourth at 4 s.
journey_drag_held 80 "$(sample_y 0)" "$(time_x 0.05 52 0)" $(($(lane_y 2) + 20))
journey_settle 0.3
arrangement_picture song-place 290
xdotool mouseup 1
journey_settle
journey_drag 80 "$(sample_y 1)" "$(time_x 4.05 52 0)" $(($(lane_y 3) + 20))

# 3. Trim and fade: Lock Pitch from the clip's menu, the right edge from 4 s to
# 3 s, a one-second fade in.
journey_click "$(time_x 2 52 0)" $(($(lane_y 2) + 25)) 3
window_rect "" "^##Popup_"
debug_shot menu
journey_click $((RX + 40)) $((RY + 117))  # Lock Pitch (natural)
debug_shot locked
journey_drag $(($(time_x 4 52 0) - 1)) $(($(lane_y 2) + 22)) "$(time_x 3 52 0)" $(($(lane_y 2) + 22))
debug_shot trimmed
journey_drag $(($(time_x 0 52 0) + 10)) $(($(lane_y 2) + 8)) "$(time_x 1 52 0)" $(($(lane_y 2) + 8))
quiet_pointer
arrangement_picture song-trim-fade 290

# 4. The knife (F2) over the bell at 6 s; the click cuts it there.
journey_key F2
journey_move "$(time_x 6 52 0)" $(($(lane_y 3) + 25))
arrangement_picture song-knife 290
journey_click "$(time_x 6 52 0)" $(($(lane_y 3) + 25))
journey_key F1
quiet_pointer

# 5. A beat: PATTERNS, a new pattern, the drum kit, steps of the grid.
journey_click 120 34
journey_click 100 148  # [ + New Pattern ]
quiet_pointer
journey_shot "$JOURNEY_DIR/screen.png"
kit=$(journey_column_run "$JOURNEY_DIR/screen.png" 6 150 80 1c1c1a 15)
[ -n "$kit" ] || journey_fail "no 'Use Studio Drum Kit' button in the patterns panel"
journey_click 80 $((kit + 8))
step() {  # row step
    journey_click $((20 + 19 * ($2 % 8))) $((202 + 40 * (2 * $1 + $2 / 8)))
}
for s in 0 4 8 12; do step 0 "$s"; done
step 1 4
step 1 12
for s in 2 6 10 14; do step 2 "$s"; done
quiet_pointer
panel_picture song-drums PATTERNS 560

# 6. A bass line: a second pattern, docked back under the transport bar by
# RELAYOUT, the Round Bass of the Mellow bank, eight notes two octaves down.
journey_click 100 559  # [ + New Pattern ] under the grid
journey_click 697 36   # RELAYOUT
wait_window "PIANO ROLL"
[ "$RY" -gt 300 ] || journey_fail "the piano roll is not docked under the transport bar (at y $RY)"
window_rect "TRACK INSPECTOR"
journey_click $((RX + 160)) 371  # the Mellow bank
journey_click $((RX + 160)) 432  # Round Bass
window_rect "PIANO ROLL"
journey_wheel 600 600 down 24    # one row a notch: C4 on top
quiet_pointer
journey_shot "$JOURNEY_DIR/screen.png"
col=$(convert "$JOURNEY_DIR/screen.png" -crop "1x260+$((JOURNEY_OX + RX + 80))+$((JOURNEY_OY + RY + 8))" -depth 8 rgb:- |
    od -An -v -tx1 -w3 | tr -d ' ')
first=$(echo "$col" | grep -n '^1e1e21$' | head -n 1 | cut -d: -f1)
[ -n "$first" ] || journey_fail "no piano roll grid in the window"
gridTop=$((RY + 8 + first - 2))
gridLeft=$((RX + 69))
note() {  # pitch start(hundredths of a second)
    journey_click $((gridLeft + ($2 + 5) * 52 / 100)) $((gridTop + (60 - $1) * 16 + 8))
}
t=0
for p in 48 48 55 48 53 53 50 55; do
    note "$p" $t
    t=$((t + 50))
done
quiet_pointer
panel_picture song-bass "PIANO ROLL"

# 7. A cutoff sweep in the automation lane under the notes.
window_rect "PIANO ROLL"
lane=$((RY + RH - 45))  # the middle of the lane
journey_click $((gridLeft + 2)) $((lane + 18))
journey_click $((gridLeft + 104)) $((lane + 6))
journey_click $((gridLeft + 156)) $((lane - 14))
journey_click $((gridLeft + 208)) $((lane + 10))
quiet_pointer
picture song-automation "$RX" $((RY + RH - 130)) "$RW" 130

# 8. A reverb on the pad's track: the FX tab of the inspector, "+ Add FX".
window_rect "TRACK INSPECTOR"
journey_click $((RX + 107)) $((RY + 16))  # FX
journey_click $((RX + 100)) $((RY + 181 + 103 * 2))  # + Add FX of the third track
journey_click $((RX + 70)) $((RY + 205 + 103 * 2))   # RoomSpace Reverb
quiet_pointer
panel_picture song-effects "TRACK INSPECTOR" 600

# 9. Play, from the start.
window_rect BOTTOM
journey_click $((RX + 12)) $((RY + 15))  # rewind
journey_click $((RX + 40)) $((RY + 15))  # play
quiet_pointer
journey_settle 1.2
window_rect ARRANGEMENT
picture song-play "$RX" "$RY" "$RW" $((RH + 56))
window_rect BOTTOM
journey_click $((RX + 40)) $((RY + 15))  # stop

# 10. A package: File > Export Project Package, a name, Enter.
file_menu 5 1
wait_window "Export Project Package"
journey_click $((RX + 240)) $((RY + 364))
journey_key ctrl+a
journey_type first-song.vdp
quiet_pointer
window_picture song-package "Export Project Package"
journey_key Return
n=0
while [ ! -s "$song/first-song.vdp" ]; do
    n=$((n + 1))
    [ $n -gt 50 ] && journey_fail "no package first-song.vdp was written"
    sleep 0.1
done

# 11. Export: File > Export Mixdown.
file_menu 8 2
wait_window "Export Mixdown"
quiet_pointer
window_picture song-export "Export Mixdown"
stop_program

# ---- the demo song: the panels --------------------------------------------------------

# The first run left a recovery copy beside the settings when it ran long
# enough to write one: without it, the demo song opens unasked.
rm -f "$HOME/.config/vandrel/"*.qdmp "$HOME/.config/vandrel/"*.lock
journey_launch "$bin" "$build/examples/demo/demo.qdmp"
journey_click 517 62  # [ FIT ]: the whole song in view
quiet_pointer
journey_settle 2      # the "Project opened" toast fades
picture demo-song 0 0 "$JOURNEY_W" "$JOURNEY_H"
window_picture panel-transport BOTTOM  # no tab strip above it
panel_picture panel-piano-roll "PIANO ROLL"
panel_picture panel-inspector "TRACK INSPECTOR"
panel_picture panel-samples SAMPLES 150
journey_piano_roll_close_box
journey_click "$PR_CLOSE_X" "$PR_CLOSE_Y"  # the arrangement takes the whole column
quiet_pointer
window_rect ARRANGEMENT
picture panel-arrangement "$RX" 22 "$RW" 370

journey_click 120 34  # PATTERNS
journey_click 60 154  # the second pattern, Drums: its steps fill the grid
quiet_pointer
panel_picture panel-patterns PATTERNS 560

journey_click 520 36  # FX RACK
wait_window "FX RACK"
quiet_pointer
panel_picture panel-fx-rack "FX RACK" 560

# Options > Audio: the output device and the buffer size.
journey_click 105 10
journey_move 150 36
journey_move 200 37   # Audio: its submenu opens beside it
n=0
while [ "$(grep -c '##Menu_' "$QD_LAYOUT_FILE")" -lt 2 ]; do
    n=$((n + 1))
    [ $n -gt 30 ] && journey_fail "the Audio submenu did not open; windows: $(cat "$QD_LAYOUT_FILE")"
    sleep 0.1
done
window_rect "" "^##Menu_"
mx=$RX
my=$RY
mr=$((RX + RW))
mb=$((RY + RH))
awk '$5 ~ /^##Menu_/ { print $1, $2, $1 + $3, $2 + $4 }' "$QD_LAYOUT_FILE" >"$JOURNEY_DIR/menus"
while read -r a b c d; do
    [ "$a" -lt $mx ] && mx=$a
    [ "$b" -lt $my ] && my=$b
    [ "$c" -gt $mr ] && mr=$c
    [ "$d" -gt $mb ] && mb=$d
done <"$JOURNEY_DIR/menus"
picture options-audio $((mx - 4)) 0 $((mr - mx + 8)) $((mb + 4))
journey_key Escape
stop_program
exit 0
