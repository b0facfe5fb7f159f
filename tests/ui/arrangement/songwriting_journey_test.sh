#!/bin/sh
# Writing a song in the real window: the piano roll opens on a drum pattern at
# keys 36-46; a Shift+drag band selects its notes and the arrow keys transpose
# them (a semitone, then Shift: an octave); the transport bar's time signature
# becomes 3/4; the audio clip's menu halves its pitch and drags its gain to the
# floor; L loops the first bar; the export dialog's range becomes the loop
# region. Ctrl+S and Ctrl+Q, then the saved project, the settings file (export
# range, recent project) and a render of the loop region are read back.
. "$(dirname "$0")/../../support/journey.sh"
journey_xvfb "$0" "$@"
bin="$1"
build="$2"
journey_home
dir=$JOURNEY_DIR
shots="$build/songwriting_journey"
mkdir -p "$shots"
ffmpeg -v error -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=2" -c:a pcm_s16le "$dir/tone.wav" ||
    journey_fail "could not make the sample"
fx='fx c: 0.3500 0.3000 0.2500 0.3500 1.8000 8.0000 1.0000 2.6000 0.7000 0.6000 1.2000 0.0040 0.4000'
project="$dir/song.qdmp"
cat >"$project" <<EOF2
VANDREL_PROJECT 3
bpm 120.000
timesig 4 4
nextid 40
sample 1 "tone.wav" 00000000 0.0000 0.0000
track 3 "Keys" 0 0 1.000 00000000 $fx
track 6 "Drums" 0 0 1.000 00000000 $fx midi "Dazar" 0 0
note 6 7 36 0.000000 0.250000 0.800
note 6 8 38 0.500000 0.250000 0.800
note 6 9 42 1.000000 0.250000 0.800
note 6 10 46 1.500000 0.250000 0.800
clip 10 3 1 0.000000 2.000000 0.000000 2.000000 1.000000 0 1.000 "tone" 0.000000 0.000000 0 0 00000000 ""
mclip 13 6 0.000000 2.000000
EOF2
journey_launch "$bin" "$project"
journey_move 1200 800
journey_settle 0.5
journey_shot "$shots/1_opened.png"

# The piano roll (docked under the transport bar, grid from x 273, rows 16 px,
# ending at y 704) shows the drum notes: a band from the grid's top left corner
# down to its bottom takes every note shown.
xdotool keydown shift
journey_drag 278 494 430 700
xdotool keyup shift
journey_settle
journey_shot "$shots/2_band.png"
journey_key Up shift+Up

# The time signature: the transport bar's 4/4 button, then 3/4 in its list.
journey_click 473 349
journey_shot "$shots/3_time_signature.png"
journey_click 493 381

# The audio clip's menu: Halve Pitch; again, and the gain slider dragged to its left end.
journey_click 420 125 3
journey_click 472 256
journey_click 420 125 3
journey_shot "$shots/4_clip_menu.png"
journey_drag 655 277 520 277
journey_key Escape

# L: a loop over the first bar (3/4 at 120 BPM: 1.5 s) from the playhead at 0.
journey_move 700 250
journey_key l
journey_shot "$shots/5_loop.png"

# A key of the piano roll's keyboard held down (it sounds; the picture shows it lit).
journey_move 230 600
xdotool mousedown 1
journey_settle
journey_shot "$shots/6_key_held.png"
xdotool mouseup 1

# The export dialog: Range, then Loop region; cancelled (the choice is kept).
journey_click 20 11
journey_shot "$shots/7_file_menu.png"
journey_click 74 193
journey_click 700 388
journey_shot "$shots/8_export_range.png"
journey_click 520 427
journey_shot "$shots/9_export_loop.png"
journey_click 367 654
journey_key ctrl+s
journey_settle 0.5
journey_quit
[ "$JOURNEY_RC" = 0 ] || journey_fail "the program ended with $JOURNEY_RC"

notes=$(awk '$1 == "note" {print $4}' "$project" | sort -n | tr '\n' ' ')
[ "$notes" = "49 51 55 59 " ] || journey_fail "saved pitches: $notes (expected 49 51 55 59: up a semitone and an octave)"
grep -q '^timesig 3 4$' "$project" || journey_fail "no 3/4 in the saved project: $(grep timesig "$project")"
clip=$(awk '$1 == "clip" {print $6, $9, $11}' "$project")
echo "$clip" | awk '{ exit !($1 == "4.000000" && $2 == "0.500000" && $3 < 0.01) }' ||
    journey_fail "saved clip (length rate gain): $clip (expected 4 s at half speed, gain at the floor)"
grep -q '^loop 0.000000 1.500000 1$' "$project" || journey_fail "saved loop: $(grep '^loop' "$project")"
grep -q '^exportRange 1$' "$JOURNEY_CONF" || journey_fail "the export range is not in the settings file"
grep -q "^recent $project\$" "$JOURNEY_CONF" || journey_fail "the project is not among the recent ones: $(grep recent "$JOURNEY_CONF")"

# The render of the loop region lasts its 1.5 s; the whole song its 4 s clip and 50 ms.
for range in loop song; do
    "$bin" --render "$project" "$dir/$range.wav" --range "$range" >/dev/null 2>"$dir/render.err" ||
        journey_fail "--render --range $range failed: $(cat "$dir/render.err")"
done
len() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
awk -v a="$(len "$dir/loop.wav")" -v b="$(len "$dir/song.wav")" 'BEGIN { exit !(a == 1.5 && b > 4.04 && b < 4.06) }' ||
    journey_fail "render lengths: loop $(len "$dir/loop.wav") s, song $(len "$dir/song.wav") s (expected 1.5 and 4.05)"
exit 0
